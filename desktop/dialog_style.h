// Looks shared by the desktop dialogs: labels that carry a role (an error
// beside a field, a good test result) are coloured by it, in the dark theme
// and without it.
#pragma once

class QWidget;

namespace tolvik {

inline constexpr const char* kDialogRoleStyle =
    "QLabel[role=\"error\"] { color: #f0625a; }"
    "QLabel[role=\"good\"] { color: #4cc26a; }";

// Applies the style sheet again after a widget's role property changed.
void RestyleWidget(QWidget* widget);

}  // namespace tolvik
