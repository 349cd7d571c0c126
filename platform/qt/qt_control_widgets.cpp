// The controls' widgets: painting and telling the window. See qt_control_widgets.h.
#include "platform/qt/qt_control_widgets.h"

#include <QAbstractItemView>
#include <QPainter>
#include <algorithm>

#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_window.h"

namespace tolvik {
namespace {

// The text of a label in the desktop layout's bars.
constexpr QRgb kBarText = 0xdfe5ec;

// The colours of kControlStyle, for the drop-down box painted here.
constexpr QRgb kControlBack = 0x2b3442;
constexpr QRgb kControlBorder = 0x56657a;
constexpr QRgb kControlHoverBorder = 0x8fa3bd;
constexpr QRgb kControlActiveBorder = 0x5fa2ee;
constexpr QRgb kControlText = 0xf2f5f8;
constexpr QRgb kControlDisabledText = 0x8a939f;

}  // namespace

QtLabel::QtLabel(QtWindow* owner, int id, TextAlign align, QWidget* parent)
    : QWidget(parent), owner_(owner), id_(id), align_(align) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QtLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (owner_->IsDesktop()) {
    // The bars' own colours: the skin's label colours are for the skin.
    painter.setPen(QColor(kBarText));
    painter.setFont(font());
    painter.drawText(rect(), ToQtAlign(align_) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    return;
  }
  ControlColours colours;
  LParam brush = owner_->Dispatch(kWmCtlColorStatic, reinterpret_cast<WParam>(&colours), id_);
  painter.fillRect(rect(), ToQColor(IsBrushResult(brush) ? BrushColour(brush) : colours.back));
  painter.setPen(ToQColor(colours.text));
  painter.setFont(font());
  painter.drawText(rect(), ToQtAlign(align_) | Qt::TextSingleLine, text_);
}

void QtDropDown::showPopup() {
  owner_->Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id_), kCbnDropDown), 0);
  QComboBox::showPopup();
}

void QtDropDown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  bool open = view() && view()->isVisible();
  QColor border(open           ? kControlActiveBorder
                : underMouse() ? kControlHoverBorder
                               : kControlBorder);
  QColor text(isEnabled() ? kControlText : kControlDisabledText);
  painter.setPen(border);
  painter.setBrush(QColor(kControlBack));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

  // A downward triangle centred in a square at the right end.
  int side = height();
  qreal half = std::max(3, side / 5);
  QPointF centre(width() - side / 2.0, side / 2.0);
  const QPointF arrow[3] = {centre + QPointF(-half, -half / 2), centre + QPointF(half, -half / 2),
                            centre + QPointF(0, half / 2)};
  painter.setPen(Qt::NoPen);
  painter.setBrush(text);
  painter.drawPolygon(arrow, 3);

  QRect textArea = rect().adjusted(5, 0, -side, 0);
  painter.setPen(text);
  painter.setFont(font());
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(currentText(), Qt::ElideRight, textArea.width()));
}

}  // namespace tolvik
