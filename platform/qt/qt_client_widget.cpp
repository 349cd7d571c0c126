// The window's client area: painting and input. See qt_client_widget.h.
#include "platform/qt/qt_client_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <mutex>

#include "platform/qt/qt_posted_events.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/rgb32_rows.h"
#include "platform/virtual_keys.h"

namespace tolvik {
namespace {

// The virtual key of a key the main window acts on, 0 for the others.
int VirtualKeyOf(const QKeyEvent& event) {
  // Any chord with Ctrl, Alt or Meta maps to 0, so such keys reach keyPressEvent's other cases or
  // Qt. Shift is not checked, so Shift with an arrow still maps.
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
  const int key = event.key();
  switch (key) {
    case Qt::Key_Left:
      return kVkLeft;
    case Qt::Key_Right:
      return kVkRight;
    case Qt::Key_Up:
      return kVkUp;
    case Qt::Key_Down:
      return kVkDown;
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // "+" without Shift on most layouts
      return kVkAdd;
    case Qt::Key_Minus:
      return kVkSubtract;
    case Qt::Key_F11:
      return kVkF11;
    case Qt::Key_Backspace:
      return kVkBack;
    case Qt::Key_Space:
      return kVkSpace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kVkReturn;
    default:
      break;
  }
  // Qt's codes for the digits and letters are their upper-case ASCII values, and they are returned
  // unchanged as the virtual key.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  return 0;
}

}  // namespace

QtClientWidget::QtClientWidget(QtWindow* owner) : owner_(owner) {
  // The paint event covers its whole rectangle, so Qt is told not to clear the area before
  // painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
}

bool QtClientWidget::event(QEvent* event) {
  // After Detach, every event goes to Qt's default handling, including the window's own posted
  // types below.
  if (!owner_) return QWidget::event(event);
  if (event->type() == kPostedEvent) {
    auto* message = static_cast<MessageEvent*>(event);
    owner_->DeliverPosted(message->message, message->wParam, message->lParam);
    return true;
  }
  if (event->type() == kSentWakeEvent) {
    owner_->DispatchSentMessages();
    return true;
  }
  if (event->type() == kUpdateEvent) {
    OnUpdate();
    return true;
  }
  if (event->type() == kQuitEvent) {
    // A quit event carries the loop's exit code in wParam.
    QCoreApplication::exit(static_cast<int>(static_cast<MessageEvent*>(event)->wParam));
    return true;
  }
  // Activation becomes an activate message and then a focus message, in that order. The event then
  // still goes on to QWidget::event.
  if (event->type() == QEvent::WindowActivate) {
    owner_->Dispatch(kWmActivate, kWaActive, 0);
    owner_->Dispatch(kWmSetFocus, 0, 0);
  } else if (event->type() == QEvent::WindowDeactivate) {
    owner_->Dispatch(kWmActivate, kWaInactive, 0);
    owner_->Dispatch(kWmKillFocus, 0, 0);
  }
  return QWidget::event(event);
}

void QtClientWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The painter is made before the check, so a detached widget paints nothing.
  if (!owner_) return;
  const QRect target = event->rect();
  // The desktop layout paints its own video unless the window is in full screen. The
  // backing-picture path below serves the skinned window and full screen.
  if (owner_->IsDesktop() && !owner_->fullNow_.load()) {
    owner_->PaintDesktopVideo(painter, event->region());
    owner_->ReportPaint(target);
    return;
  }
  // Qt's pixels are `ratio` device pixels; a backing pixel is `magnification`.
  const int ratio = owner_->PixelRatio(), magnification = owner_->Magnification();
  // Qt's rectangle is turned into device pixels. With ratio 2, (10,20 30x40) becomes (20,40
  // 60x80).
  const QRect device(target.topLeft() * ratio, target.size() * ratio);
  // Unmagnified, the pixels go straight into the backing store: one pass
  // instead of Qt's conversion of the whole rectangle at every picture, and
  // a picture kept as its decoded source is made a band at a time there.
  bool written = magnification == 1;
  if (written) {
    owner_->Backing().ReadLayered([&](const Rgb565Image& image, const PictureSource* source,
                                      const Rect& sourceRect) {
      // The && stops writing once any part fails. The fallback below then redraws the whole
      // rectangle.
      for (const QRect& part : event->region()) {
        written = written && WriteRgb565Direct(painter, image,
                                               QRect(part.topLeft() * ratio, part.size() * ratio),
                                               source, sourceRect);
      }
    });
  }
  if (!written) {
    owner_->Backing().Read([&](const Rgb565Image& image) {
      QImage view(reinterpret_cast<const uchar*>(image.Data()), image.Width(), image.Height(),
                  image.Width() * 2, QImage::Format_RGB16);
      // Dividing by the magnification truncates, and +2 covers the partly covered backing pixels
      // at both ends. The intersection keeps the read inside the picture. Device (20,40 60x80) at
      // magnification 3 gives (6,13 22x28).
      QRect source(device.left() / magnification, device.top() / magnification,
                   device.width() / magnification + 2, device.height() / magnification + 2);
      source = source.intersected(view.rect());
      // This is backing pixels to Qt pixels: magnification 3 with ratio 2 gives 1.5, so source
      // column 6 is drawn at 9.
      const qreal scale = static_cast<qreal>(magnification) / ratio;
      painter.drawImage(QRectF(source.left() * scale, source.top() * scale,
                               source.width() * scale, source.height() * scale),
                        view, source);
    });
  }
  // The detail is drawn only over a magnified picture, in device pixels.
  if (magnification > 1 && owner_->Detail()) owner_->Detail()->Paint(painter, device, ratio);
  owner_->ReportPaint(target);
}

void QtClientWidget::mousePressEvent(QMouseEvent* event) {
  if (owner_ && event->button() == Qt::LeftButton) {
    // The full-screen state is compared before and after the press, and mouseDoubleClickEvent
    // reads the result.
    const bool fullBefore = owner_->CoversRealScreen();
    DispatchPen(kWmLButtonDown, 1, event);
    pressToggledFullScreen_ = fullBefore != owner_->CoversRealScreen();
  }
}

// A double-click is two presses; when the first already entered or left
// full screen on the monitor, the second must not undo it.
void QtClientWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // The release following the dropped press is swallowed too, so the handler never sees an up
  // without its down.
  if (owner_ && event->button() == Qt::LeftButton && pressToggledFullScreen_) {
    swallowRelease_ = true;
    return;
  }
  mousePressEvent(event);
}

void QtClientWidget::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is checked before owner_, and exactly one left release consumes it.
  if (swallowRelease_ && event->button() == Qt::LeftButton) {
    swallowRelease_ = false;
    return;
  }
  if (owner_ && event->button() == Qt::LeftButton) DispatchPen(kWmLButtonUp, 0, event);
}

void QtClientWidget::mouseMoveEvent(QMouseEvent* event) {
  if (owner_) DispatchPen(kWmMouseMove, 0, event);
}

void QtClientWidget::leaveEvent(QEvent* event) {
  // Leaving the widget hides the overlay buttons.
  if (owner_ && owner_->IsDesktop()) owner_->ShowOverlay(false);
  QWidget::leaveEvent(event);
}

void QtClientWidget::resizeEvent(QResizeEvent* event) {
  // A resize lays out the bars, the video rectangle and the overlay again.
  if (owner_ && owner_->IsDesktop()) owner_->LayoutDesktop();
  QWidget::resizeEvent(event);
}

void QtClientWidget::keyPressEvent(QKeyEvent* event) {
  if (!owner_) return;
  if (event->key() == Qt::Key_Escape && owner_->CoversRealScreen()) {
    // Esc leaves full screen on the monitor, as a tap does.
    owner_->Dispatch(kWmLButtonDown, 1, MakePointLParam(0, 0));
    owner_->Dispatch(kWmLButtonUp, 0, MakePointLParam(0, 0));
  } else if (event->key() == Qt::Key_F1) {
    owner_->Dispatch(kWmHelp, 0, 0);
  } else if (event->key() == Qt::Key_Q && (event->modifiers() & Qt::ControlModifier)) {
    owner_->Dispatch(kWmCommand, MakeWParam(1, 0), 0);
  } else if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
    owner_->Dispatch(kWmCommand, MakeWParam(40003, 0), 0);
  } else if (const int key = VirtualKeyOf(*event)) {
    // One press and one release per hold: the handler sends a code on the
    // press and stops it on the release.
    if (!event->isAutoRepeat()) owner_->Dispatch(kWmKeyDown, static_cast<WParam>(key), 0);
  } else {
    // Unmapped keys get Qt's default handling.
    QWidget::keyPressEvent(event);
  }
}

void QtClientWidget::keyReleaseEvent(QKeyEvent* event) {
  // A detached widget maps no key, so its releases go to Qt.
  const int key = owner_ ? VirtualKeyOf(*event) : 0;
  // Auto-repeat release events are skipped, so only the final release sends kWmKeyUp.
  if (key && !event->isAutoRepeat()) {
    owner_->Dispatch(kWmKeyUp, static_cast<WParam>(key), 0);
  } else {
    QWidget::keyReleaseEvent(event);
  }
}

void QtClientWidget::wheelEvent(QWheelEvent* event) {
  if (!owner_) return;
  // One step is 120 eighths of a degree; touch pads send smaller parts.
  wheelRemainder_ += event->angleDelta().y();
  // Integer division truncates toward zero, so the remainder keeps its sign. Deltas of 50, 50 and
  // 50 give 1 step and leave 30. A delta of -130 gives -1 step and leaves -10.
  const int steps = wheelRemainder_ / 120;
  wheelRemainder_ -= steps * 120;
  if (steps != 0) {
    LParam point = WindowPoint(event->position());
    if (owner_->IsDesktop() && !owner_->fullNow_.load()) {
      // Over the desktop layout's video: the skinned window's position there.
      int x = LowWord(static_cast<uintptr_t>(point)), y = HighWord(static_cast<uintptr_t>(point));
      // DesktopToSkin returns false without writing its outputs, so x and y are set here instead.
      if (!owner_->DesktopToSkin(x, y, x, y)) x = y = 0xFFFF;
      point = MakePointLParam(x, y);
    }
    // The cast through intptr_t keeps a negative count's sign in WParam's bits.
    owner_->Dispatch(kWmMouseWheel, static_cast<WParam>(static_cast<intptr_t>(steps)), point);
  }
  // The event is accepted even when no whole step has built up, so partial deltas are not passed
  // on.
  event->accept();
}

void QtClientWidget::closeEvent(QCloseEvent* event) {
  // Ignoring the close event keeps Qt from closing the window. Whether it closes is left to the
  // handler of kWmClose.
  event->ignore();
  if (owner_) owner_->Dispatch(kWmClose, 0, 0);
}

void QtClientWidget::changeEvent(QEvent* event) {
  // Only minimizing is reported; other state changes pass to Qt alone.
  if (owner_ && event->type() == QEvent::WindowStateChange && isMinimized()) {
    owner_->Dispatch(kWmSize, kSizeMinimized, 0);
  }
  QWidget::changeEvent(event);
}

LParam QtClientWidget::PenPoint(QMouseEvent* event) const { return WindowPoint(event->position()); }

LParam QtClientWidget::WindowPoint(const QPointF& position) const {
  // Qt pixels are multiplied by ratio / magnification. At x 15.7, ratio 2 and magnification 3,
  // that is 10.47, truncated to 10. A pointer left or above the widget during a drag is clamped to
  // 0.
  const qreal scale = static_cast<qreal>(owner_->PixelRatio()) / owner_->Magnification();
  const int x = std::max(0, static_cast<int>(position.x() * scale));
  const int y = std::max(0, static_cast<int>(position.y() * scale));
  return MakePointLParam(x, y);
}

void QtClientWidget::DispatchPen(uint32_t message, WParam wParam, QMouseEvent* event) {
  // The point is split into words for the window's DispatchPen, which maps desktop positions.
  // false marks it as a real pointer event, not a scripted one.
  const LParam point = PenPoint(event);
  owner_->DispatchPen(message, wParam, LowWord(static_cast<uintptr_t>(point)),
                      HighWord(static_cast<uintptr_t>(point)), false);
}

void QtClientWidget::OnUpdate() {
  if (!owner_) return;
  // clear keeps the capacity, so the swap hands the window an empty vector that still has storage.
  repainting_.clear();
  {
    std::lock_guard<std::mutex> lock(owner_->postMutex_);
    repainting_.swap(owner_->dirty_);
    // Resetting the flag under the same lock as the swap means any area drawn afterwards gets a
    // new update event.
    owner_->updatePending_ = false;
  }
  // Backing pixels to Qt's pixels, rounded outwards.
  const int magnification = owner_->Magnification(), ratio = owner_->PixelRatio();
  for (const Rect& rect : repainting_) {
    // Left and top round down and right and bottom round up. Backing 5..8 at magnification 3 with
    // ratio 2 gives Qt 7..12.
    const int left = rect.left * magnification / ratio, top = rect.top * magnification / ratio;
    const int right = (rect.right * magnification + ratio - 1) / ratio;
    const int bottom = (rect.bottom * magnification + ratio - 1) / ratio;
    update(QRect(left, top, right - left, bottom - top));
  }
}

}  // namespace tolvik
