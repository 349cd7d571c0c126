/*
 * Chooses, seeds and remembers the folder where the program keeps its files, and resolves readable
 * file paths against it. ChooseAppFolder and DefaultsFolder decide locations from options,
 * environment variables and the executable's position. SeedAppFolder copies missing default files
 * into the folder. The chosen folders are stored in two process-wide slots guarded by one mutex,
 * and GetAppFolder, AppFolderPath and ReadablePath read them, so SetAppFolder and
 * SetDefaultsReadFolder should run before any path lookups.
 */
#include "platform/app_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace tolvik {
namespace fs = std::filesystem;
namespace {

// Function-local statics exist from their first use, whatever the order of static initialisation;
// this one mutex guards both slots.
std::mutex& FolderMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& FolderSlot() {
  static std::string folder;
  return folder;
}
std::string& DefaultsSlot() {
  static std::string folder;
  return folder;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Strips trailing slashes but keeps a lone "/": "/a/b//" becomes "/a/b".
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string ExecutablePath() {
  std::error_code ec;
  // An empty path means the link could not be read.
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

AppFolderChoice ChooseAppFolder(const std::string& executablePath, const std::string& homeOption) {
  // A relative --home is resolved against the current directory.
  if (!homeOption.empty()) return {Trimmed(fs::absolute(homeOption).string()), "--home"};
  std::string env = Env("TOLVIK_HOME");
  if (!env.empty()) return {Trimmed(fs::absolute(env).string()), "TOLVIK_HOME"};
  std::error_code ec;
  fs::path exeDir = fs::path(executablePath).parent_path();
  // Without the empty check, an empty path would have its skin/ test run against the current
  // directory.
  if (!executablePath.empty() && fs::is_directory(exeDir / "skin", ec)) {
    return {Trimmed(exeDir.string()), "portable"};
  }
  std::string data = Env("XDG_DATA_HOME");
  // With neither variable set the result is "/tmp/tolvik".
  if (data.empty()) data = Env("HOME").empty() ? "/tmp" : Env("HOME") + "/.local/share";
  return {Trimmed(data + "/tolvik"), "user data"};
}

DefaultsChoice DefaultsFolder(const std::string& executablePath) {
  std::string env = Env("TOLVIK_DATA_DIR");
  // Unlike TOLVIK_HOME, this value is only trimmed and not made absolute.
  if (!env.empty()) return {Trimmed(env), false};
  std::error_code ec;
  fs::path exeDir = fs::path(executablePath).parent_path();
  // For "/usr/bin/tolvik" this is "/usr/share/tolvik"; it counts only when the executable sits in
  // a bin folder and skin/ exists there.
  fs::path installed = exeDir.parent_path() / "share" / "tolvik";
  if (!executablePath.empty() && exeDir.filename() == "bin" &&
      fs::is_directory(installed / "skin", ec))
    return {installed.string(), true};
  return {TOLVIK_SOURCE_DIR, false};
}

bool SeedAppFolder(const std::string& folder, const std::string& defaultsFolder) {
  std::error_code ec;
  // A failure here is not reported itself; the directory check that follows decides the result.
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return false;
  if (defaultsFolder.empty()) return true;
  auto copyMissing = [&](const fs::path& from, const fs::path& to) {
    std::error_code copyError;
    // Present targets are left alone, and so are sources that are not regular files.
    if (fs::exists(to, copyError) || !fs::is_regular_file(from, copyError)) return;
    fs::create_directories(to.parent_path(), copyError);
    fs::copy_file(from, to, fs::copy_options::skip_existing, copyError);
  };
  fs::path defaults(defaultsFolder);
  fs::path skin = defaults / "skin";
  if (fs::is_directory(skin, ec)) {
    for (const auto& entry : fs::recursive_directory_iterator(skin, ec)) {
      if (!entry.is_regular_file()) continue;
      // Paths stay relative to the defaults root, so "skin/img/b.gif" lands at the same place
      // under the folder.
      fs::path relative = fs::relative(entry.path(), defaults, ec);
      copyMissing(entry.path(), fs::path(folder) / relative);
    }
  }
  // The first help page found wins, and it is always stored under the folder's top-level name.
  for (const fs::path& help :
       {defaults / "tolvikcnhelp.htm", defaults / "docs" / "tolvikcnhelp.htm"}) {
    if (fs::is_regular_file(help, ec)) {
      copyMissing(help, fs::path(folder) / "tolvikcnhelp.htm");
      break;
    }
  }
  return true;
}

void SetAppFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(FolderMutex());
  FolderSlot() = Trimmed(folder);
}

std::string GetAppFolder() {
  std::lock_guard<std::mutex> guard(FolderMutex());
  // Unset means the working directory, or an empty path when that cannot be read.
  if (FolderSlot().empty()) {
    std::error_code ec;
    return fs::current_path(ec).string();
  }
  return FolderSlot();
}

std::string AppFolderPath(const std::string& name) { return GetAppFolder() + "/" + name; }

void SetDefaultsReadFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(FolderMutex());
  DefaultsSlot() = folder.empty() ? folder : Trimmed(folder);
}

std::string ReadablePath(const std::string& name) {
  // Computed before taking the lock because AppFolderPath locks the same non-recursive mutex.
  std::string own = AppFolderPath(name);
  std::string defaults;
  {
    std::lock_guard<std::mutex> guard(FolderMutex());
    if (DefaultsSlot().empty()) return own;
    defaults = DefaultsSlot() + "/" + name;
  }
  std::error_code ec;
  // The application folder's copy is preferred; the defaults copy is used only when it exists and
  // the user's does not.
  if (fs::exists(own, ec) || !fs::exists(defaults, ec)) return own;
  return defaults;
}

}  // namespace tolvik
