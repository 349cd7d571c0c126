#include "ui/layout_choice.h"

namespace tolvik {

std::optional<WindowLayout> ParseWindowLayout(const std::string& text) {
  if (text == "skin") return WindowLayout::kSkin;
  if (text == "desktop") return WindowLayout::kDesktop;
  return std::nullopt;
}

const char* WindowLayoutName(WindowLayout layout) {
  return layout == WindowLayout::kDesktop ? "desktop" : "skin";
}

bool IsDesktopPlatform(const std::string& platform) {
  return platform == "xcb" || platform == "wayland" || platform.rfind("wayland-", 0) == 0;
}

WindowLayout ChooseWindowLayout(const LayoutInputs& inputs) {
  if (auto chosen = ParseWindowLayout(inputs.option)) return *chosen;
  if (auto chosen = ParseWindowLayout(inputs.setting)) return *chosen;
  const bool bigScreen = inputs.screenWidth >= 1024 && inputs.screenHeight >= 600;
  return IsDesktopPlatform(inputs.platform) && bigScreen ? WindowLayout::kDesktop
                                                         : WindowLayout::kSkin;
}

}  // namespace tolvik
