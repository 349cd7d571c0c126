// The widgets behind a window's child controls: a static text that asks its
// window for its colours, a drop-down list that tells its window when it
// opens, and the style sheets of the controls in both layouts.
#pragma once

#include <QComboBox>
#include <QString>
#include <QWidget>

#include "platform/window.h"

namespace tolvik {

class QtWindow;

// The skinned window's buttons and drop-down lists (set on the client widget).
inline constexpr char kControlStyle[] =
    "QPushButton { background: #2b3442; color: #f2f5f8; border: 1px solid #56657a;"
    " border-radius: 3px; padding: 0px 2px; }"
    "QPushButton:pressed { background: #1f6fd1; border-color: #5fa2ee; }"
    "QPushButton:hover { border-color: #8fa3bd; }"
    "QComboBox { background: #2b3442; color: #f2f5f8; border: 1px solid #56657a;"
    " border-radius: 3px; padding: 0px 4px; }"
    "QComboBox QAbstractItemView { background: #222a35; color: #f2f5f8;"
    " selection-background-color: #1f6fd1; }";
// The desktop layout's buttons in its bars.
inline constexpr char kDesktopButtonStyle[] =
    "QPushButton { background: #2b3442; color: #f2f5f8; border: 1px solid #56657a;"
    " border-radius: 4px; padding: 4px 12px; }"
    "QPushButton:pressed { background: #1f6fd1; border-color: #5fa2ee; }"
    "QPushButton:hover { border-color: #8fa3bd; }"
    "QPushButton:disabled { background: #232a35; color: #6c7889; border-color: #3a4556; }";
// The desktop layout's round buttons over the video.
inline constexpr char kOverlayButtonStyle[] =
    "QPushButton { background: rgba(20, 26, 34, 210); color: #ffffff; border: 1px solid"
    " rgba(220, 228, 240, 170); border-radius: 16px; font-weight: bold; }"
    "QPushButton:pressed { background: rgba(31, 111, 209, 220); }"
    "QPushButton:hover { border-color: #8fa3bd; }";

// A static text control that asks its window for its colours on every paint.
class QtLabel : public QWidget {
 public:
  QtLabel(QtWindow* owner, int id, TextAlign align, QWidget* parent);
  void SetText(const QString& text) {
    if (text.size() != text_.size()) updateGeometry();
    text_ = text;
    update();
  }
  const QString& Text() const { return text_; }
  // In a bar's layout: as wide as the text.
  QSize sizeHint() const override {
    return QSize(fontMetrics().horizontalAdvance(text_) + 6, fontMetrics().height() + 4);
  }
  QSize minimumSizeHint() const override { return QSize(24, fontMetrics().height()); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QtWindow* owner_;
  int id_;
  TextAlign align_;
  QString text_;
};

// A drop-down list that tells its window when the list opens. Its closed box is painted here
// rather than by the style: the style-sheet path copies and alters the palette at every paint,
// and the base style caches the arrow under that palette's ever-new key, so a box repainted
// with every video frame kept adding pictures to Qt's pixmap cache (about 13 MiB an hour).
class QtDropDown : public QComboBox {
 public:
  QtDropDown(QtWindow* owner, int id, QWidget* parent)
      : QComboBox(parent), owner_(owner), id_(id) {}
  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QtWindow* owner_;
  int id_;
};

}  // namespace tolvik
