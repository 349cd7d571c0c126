// The desktop application's one look: a dark palette on the Fusion style for
// every window, dialog and menu, with the system's fonts; and icons from the
// desktop's icon theme with the style's own pictures where the theme has none.
#pragma once

#include <QIcon>
#include <QPalette>
#include <QStyle>

class QApplication;

namespace tolvik {

QPalette DarkPalette();

// Sets the Fusion style and the dark palette (tool tips too). Call once,
// before the first window shows.
void ApplyDarkTheme(QApplication& app);

// The desktop icon theme's icon of that freedesktop name, else the one of
// that name bundled with the application (desktop/icons, drawn for the dark
// theme, at 1x and 2x).
QIcon DesktopIcon(const char* themeName);

}  // namespace tolvik
