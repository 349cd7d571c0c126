// The window's client area on Qt: paints the backing picture (or the desktop
// layout's video) and turns pointer, key, wheel and window events into the
// window's messages. It also receives the events the window posts to itself
// (posted and sent messages, repaints, quit).
#pragma once

#include <QWidget>
#include <vector>

#include "platform/window.h"

class QKeyEvent;
class QMouseEvent;
class QPointF;

namespace tolvik {

class QtWindow;

class QtClientWidget : public QWidget {
 public:
  explicit QtClientWidget(QtWindow* owner);

  // The window is going: events after this are Qt's own.
  void Detach() { owner_ = nullptr; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  LParam PenPoint(QMouseEvent* event) const;
  // A point in Qt's pixels as a point of the backing picture.
  LParam WindowPoint(const QPointF& position) const;
  void DispatchPen(uint32_t message, WParam wParam, QMouseEvent* event);
  // Repaints the areas drawn since the last update event.
  void OnUpdate();

  QtWindow* owner_;
  int wheelRemainder_ = 0;
  bool pressToggledFullScreen_ = false;
  bool swallowRelease_ = false;
  // The areas being repainted; swapped with the window's list so neither allocates per frame.
  std::vector<Rect> repainting_;
};

}  // namespace tolvik
