#include "ui/help.h"

#include "platform/dialog.h"
#include "platform/text_converter.h"
#include "shell/diagnostic_log.h"
#include "shell/settings.h"

namespace tolvik {

std::string HelpPagePath() {
  std::u16string directory;
  GetProgramDirectory(directory);
  return WideToUtf8(directory) + "/" + kHelpPageName;
}

void OpenHelp() {
  std::string path = HelpPagePath();
  bool started = GetDialogSystem().OpenDocument(path);
  DebugTrace("open help %s: %s", path.c_str(), started ? "started" : "not started");
}

}  // namespace tolvik
