// The command numbers of the main window's two menus (Chinese and English)
// and its accelerators, as WM_COMMAND carries them in wParam's low word.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace tolvik {

enum class MenuCommand : uint16_t {
  kChineseSettings = 40013,
  kEnglishSettings = 40052,
  kChineseAbout = 40003,  // also Ctrl+A
  kEnglishAbout = 40051,
  kChineseExit = 40012,
  kEnglishExit = 40050,
  kStop = 40038,
  kPause = 40039,
  kPauseToo = 32771,
  kPlay = 40040,       // resumes a paused stream, plays a stopped one
  kMainScreen = 40044,  // stops, then shows the main screen (layout 0)
};

// Commands that do nothing: OK and Cancel (Ctrl+Q sends 1), the Chinese
// menu's fast forward, help, live and on-demand lists, and numbers no
// resource offers any more.
inline constexpr uint16_t kIgnoredCommands[] = {1,     2,     306,   32772, 32774, 32775,
                                                40008, 40009, 40010, 40014, 40020, 40026,
                                                40027, 40028, 40045, 40046, 40048, 42134};

// WM_COMMAND's wParam for a menu command.
constexpr WParam MenuCommandWParam(MenuCommand command) {
  return MakeWParam(static_cast<uint16_t>(command), 0);
}

}  // namespace tolvik
