/*
 * Unpolishes and polishes a widget so property-based style rules apply again.
 */
#include "desktop/dialog_style.h"

#include <QStyle>
#include <QWidget>

namespace tolvik {

void RestyleWidget(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace tolvik
