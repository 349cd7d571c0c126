/*
 * Maps layout names to and from WindowLayout, keeps a saved desktop window place only when it is
 * sane, and picks the main window's layout. ChooseWindowLayout tries the option, then the setting,
 * then the platform and screen size.
 */
#include "ui/layout_choice.h"

#include <algorithm>
#include <cstdio>

namespace tolvik {

std::optional<WindowLayout> ParseWindowLayout(const std::string& text) {
  if (text == "skin") return WindowLayout::kSkin;
  if (text == "desktop") return WindowLayout::kDesktop;
  if (text == "classic") return WindowLayout::kClassic;
  return std::nullopt;
}

const char* WindowLayoutName(WindowLayout layout) {
  switch (layout) {
    case WindowLayout::kDesktop: return "desktop";
    case WindowLayout::kClassic: return "classic";
    // kSkin, and any value outside the three cases, falls through to "skin".
    case WindowLayout::kSkin: break;
  }
  return "skin";
}

Rect ParseDesktopGeometry(const std::string& text, const Rect& screen) {
  int left = 0, top = 0, width = 0, height = 0;
  char extra = 0;
  // The trailing %c makes any text after the fourth number a fifth conversion, so
  // "100,50,1280,720x" is refused; an empty text returns EOF.
  if (sscanf(text.c_str(), "%d,%d,%d,%d%c", &left, &top, &width, &height, &extra) != 4) return {};
  if (width < 480 || height < 320 || width > 16384 || height > 16384) return {};
  const Rect place{left, top, left + width, top + height};
  // This is the overlap with the screen on each axis, and it is negative when they are apart. For
  // "1850,50,1280,720" on a 1920-wide screen it is 1920 - 1850 = 70, below 100.
  const int overlapX = std::min(place.right, screen.right) - std::max(place.left, screen.left);
  const int overlapY = std::min(place.bottom, screen.bottom) - std::max(place.top, screen.top);
  if (overlapX < 100 || overlapY < 100) return {};
  return place;
}

bool IsDesktopPlatform(const std::string& platform) {
  // rfind from position 0 tests the prefix, so "wayland-0" counts.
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
