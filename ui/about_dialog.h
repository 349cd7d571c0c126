// The About dialog (template 103): product line, version and build number,
// full screen, ended by its Done button.
#pragma once

#include <string>

#include "platform/dialog_modal.h"

namespace tolvik {

constexpr int kAboutDialogTemplate = 103;
enum : int {
  kAboutVersion = 1002,
  kAboutBuild = 1006,
};

// "Version: <version of the build>".
std::u16string AboutVersionText();
// "BuildNo:<yyyymmdd of the build>".
std::u16string AboutBuildText();
inline constexpr const char16_t* kAboutProductLine = u"Tolvik 视频监控客户端 / Tolvik live view";
inline constexpr const char16_t* kAboutCaption = u"About";

DialogTemplate AboutDialogTemplate();

class AboutDialog : public ModalDialog {
 public:
  AboutDialog(const DialogResources& instance, Window* owner)
      : ModalDialog(instance, owner, kAboutDialogTemplate, kAboutCaption) {}
};

}  // namespace tolvik
