/*
 * Builds the help page's path and asks the platform dialog system to open it, tracing whether that
 * started.
 */
#include "ui/help.h"

#include "platform/app_folder.h"
#include "platform/dialog.h"
#include "shell/diagnostic_log.h"

namespace tolvik {

std::string HelpPagePath() { return ReadablePath(kHelpPageName); }

void OpenHelp() {
  std::string path = HelpPagePath();
  bool started = GetDialogSystem().OpenDocument(path);
  DebugTrace("open help %s: %s", path.c_str(), started ? "started" : "not started");
}

}  // namespace tolvik
