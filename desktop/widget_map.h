// Where the desktop application's windows, tiles, camera list rows, tool bar
// buttons, the open dialog's fields and the open menu's entries are on the
// screen, as JSON fields of one event. Lets a test drive the real windows
// with a real pointer and keys (the X server's own input), knowing where to
// point without guessing from pixels.
//
// Threads: the GUI thread only.
#pragma once

#include <string>

namespace tolvik {

class DesktopApp;

// `"windows":[...],"dialog":{...}|null,"menu":[...]` (screen coordinates,
// [x, y, width, height]).
std::string WidgetMapJson(const DesktopApp& app);

}  // namespace tolvik
