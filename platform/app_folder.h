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

struct DefaultsChoice {
  std::string folder;        // holds skin/ and the help page
  bool readInPlace = false;  // an installation's read-only data: read there, never copied
};

// Where the default skin and help page are: TOLVIK_DATA_DIR, then
// <prefix>/share/tolvik for an executable in <prefix>/bin (read in place), then
// the source tree.
DefaultsChoice DefaultsFolder(const std::string& executablePath);

// Creates the folder if needed and copies every default file that is missing
// (skin/..., tolvikcnhelp.htm); an empty defaultsFolder copies nothing. Existing
// files are never overwritten. Returns false when the folder cannot be created.
bool SeedAppFolder(const std::string& folder, const std::string& defaultsFolder);

void SetAppFolder(const std::string& folder);
// The current application folder; before SetAppFolder, the working directory.
std::string GetAppFolder();
// GetAppFolder() + "/" + name.
std::string AppFolderPath(const std::string& name);

// The folder of read-only defaults read in place (empty: none, the default).
void SetDefaultsReadFolder(const std::string& folder);
// Where to read the file `name` (e.g. "skin/x.pds"): the application folder's
// copy when it has one (a user's own skin wins), else the defaults folder's
// when it has one, else the application folder's path.
std::string ReadablePath(const std::string& name);

// The running executable's full path (from /proc/self/exe).
std::string ExecutablePath();

}  // namespace tolvik
