// Before any window: the application folder chosen and made ready, and the
// set-up runs (--save-login, --auto-connect) that change that folder and end
// without showing a window.
#pragma once

#include <string>

#include "ui/command_line.h"

namespace tolvik {

struct AppFolderSetup {
  bool ready = false;
  std::string folder;  // the folder chosen, ready or not
};

// Chooses the folder (--home, TOLVIK_HOME, a portable install, the user's
// data), copies the missing default files into it (an installation's are read
// in place instead) and makes it the process's application folder. Not ready
// when the folder cannot be made.
AppFolderSetup PrepareAppFolder(const std::string& homeOption);

// Whether the options ask for a set-up run rather than the client.
bool IsSetupRun(const CommandLineOptions& options);

// Saves the login of --save-login as the newest record and writes the
// --auto-connect setting in `folder`. Returns the exit code: 1, with a line on
// standard error, when either could not be written.
int RunSetup(const CommandLineOptions& options, const std::string& folder);

}  // namespace tolvik
