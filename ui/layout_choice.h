// Which arrangement of the main window a run shows: the skinned handheld
// window or the desktop layout. The command line wins over the setting
// "layout"; without either, the desktop layout is chosen on a desktop window
// system (X11 or Wayland) whose screen is at least 1024 x 600, and the skinned
// window everywhere else (framebuffer, offscreen, small screens).
#pragma once

#include <optional>
#include <string>

#include "platform/image.h"

namespace tolvik {

// The settings (player key) that hold the layout and the desktop window's
// place ("LEFT,TOP,WIDTH,HEIGHT", written when the window closes).
inline constexpr char16_t kLayoutSetting[] = u"layout";
inline constexpr char16_t kDesktopGeometrySetting[] = u"DesktopGeometry";

// kDesktop: the desktop application (desktop/); kClassic: the skinned
// window's controls in a resizable window with tool and status bars.
enum class WindowLayout { kSkin, kDesktop, kClassic };

// "skin", "desktop" or "classic" (exact, lower case); anything else is not a layout.
std::optional<WindowLayout> ParseWindowLayout(const std::string& text);
const char* WindowLayoutName(WindowLayout layout);

struct LayoutInputs {
  std::string option;    // --layout, empty when not given
  std::string setting;   // the setting "layout", empty when unset
  std::string platform;  // the Qt platform name: xcb, wayland, offscreen, linuxfb...
  int screenWidth = 0;   // the primary screen in device-independent pixels
  int screenHeight = 0;
};

// The option when it names a layout, else the setting when it does, else the
// automatic choice. A setting that names no layout is ignored (an unknown
// option is refused earlier, while parsing).
WindowLayout ChooseWindowLayout(const LayoutInputs& inputs);

// The saved desktop window place, kept only when it is a sane size
// (at least 480 x 320) that still overlaps the screen by 100 pixels each way;
// an empty rectangle otherwise (the window then centres itself).
Rect ParseDesktopGeometry(const std::string& text, const Rect& screen);

// Whether the platform is a desktop window system (X11 or Wayland).
bool IsDesktopPlatform(const std::string& platform);

}  // namespace tolvik
