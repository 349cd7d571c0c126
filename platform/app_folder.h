// The application folder: where config.ini, the settings, record.dll, skin/,
// photo/, the log, exchange.tmp and the help page live (the handheld kept them
// next to the program).
#pragma once

#include <string>

namespace tolvik {

struct AppFolderChoice {
  std::string folder;  // UTF-8 path without a trailing slash
  std::string reason;  // "--home", "TOLVIK_HOME", "portable" or "user data"
};

// Chooses the folder: --home, then TOLVIK_HOME, then the executable's own folder
// when it holds skin/ (a portable install), else $XDG_DATA_HOME/tolvik
// (~/.local/share/tolvik).
AppFolderChoice ChooseAppFolder(const std::string& executablePath, const std::string& homeOption);

// Where the installed defaults (skin/, the help page) are: TOLVIK_DATA_DIR, then
// <prefix>/share/tolvik next to the executable, then the source tree.
std::string DefaultsFolder(const std::string& executablePath);

// Creates the folder if needed and copies every default file that is missing
// (skin/..., tolvikcnhelp.htm). Existing files are never overwritten. Returns
// false when the folder cannot be created.
bool SeedAppFolder(const std::string& folder, const std::string& defaultsFolder);

void SetAppFolder(const std::string& folder);
// The current application folder; before SetAppFolder, the working directory.
std::string GetAppFolder();
// GetAppFolder() + "/" + name.
std::string AppFolderPath(const std::string& name);

// The running executable's full path (from /proc/self/exe).
std::string ExecutablePath();

}  // namespace tolvik
