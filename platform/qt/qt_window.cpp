// The window itself on Qt: its life, place and visibility (the skinned
// window at its zoom, full screen on the real monitor), repaints of what was
// drawn on the backing picture, text drawn into that picture, and the window
// system that makes the main window. Controls, messages and the desktop
// layout are in qt_window_controls.cpp, qt_window_messages.cpp and
// qt_desktop_layout.cpp; the client widget in qt_client_widget.cpp.
#include "platform/qt/qt_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <algorithm>

#include "platform/kernel.h"
#include "platform/qt/qt_client_widget.h"
#include "platform/qt/qt_control_widgets.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_posted_events.h"
#include "platform/qt/qt_text.h"

namespace tolvik {
namespace {

Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

QtWindow::QtWindow(const std::u16string& caption, const Rect& rect, WindowHandler* handler,
                   const QtWindowOptions& options)
    : handler_(handler),
      options_(options),
      thread_(std::this_thread::get_id()),
      rect_(rect),
      surface_(std::max(240, options.screen.Width()), std::max(320, options.screen.Height())) {
  if (options_.zoom < 1 || options_.desktop.enabled) options_.zoom = 1;
  if (options_.pixelRatio < 1) options_.pixelRatio = 1;
  zoom_ = options_.zoom;
  magnification_ = zoom_ * options_.pixelRatio;
  widget_ = new QtClientWidget(this);
  widget_->setWindowTitle(ToQString(caption));
  widget_->setStyleSheet(kControlStyle);
  if (options_.desktop.enabled) {
    BuildDesktop();
  } else {
    widget_->setFixedSize(std::max(1, rect.Width()) * options_.zoom,
                          std::max(1, rect.Height()) * options_.zoom);
  }
  if (options_.placeOnScreen) widget_->move(rect.left, rect.top);
  paintTimer_ = new QTimer(widget_);
  paintTimer_->setSingleShot(true);
  QObject::connect(paintTimer_, &QTimer::timeout, [this] { PaintDue(); });
  surface_.SetWindowThread(thread_);
  // The desktop layout builds its video at device pixels in its video area,
  // and keeps the wall in the backing picture.
  if (magnification_ > 1 && !options_.desktop.enabled) {
    detail_ = std::make_unique<DetailLayer>(rect.Width(), rect.Height(), magnification_,
                                            [this](const Rect& drawn) { OnSurfaceDrawn(drawn); });
  }
  surface_.SetDrawListener([this](const BackingSurface::DrawInfo& info) {
    if (detail_) detail_->Hide(info.rect);
    if (videoArea_ && !fullNow_.load()) {
      // Only the video area of the backing picture shows in the desktop
      // layout (a wall's tiles); drawing there takes the place of the video.
      const Rect& skin = options_.desktop.skinVideo;
      const Rect& r = info.rect;
      if (r.left < skin.right && skin.left < r.right && r.top < skin.bottom && skin.top < r.bottom) {
        videoArea_->Hide();
        OnSurfaceDrawn(videoArea_->WindowRect());
      }
      return;
    }
    OnSurfaceDrawn(info.rect);
  });
}

QtWindow::~QtWindow() {
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    alive_ = false;
  }
  surface_.SetDrawListener(nullptr);
  sent_.Close();
  widget_->Detach();
  delete widget_;
}

void QtWindow::SetCaption(const std::u16string& caption) {
  widget_->setWindowTitle(ToQString(caption));
}

std::u16string QtWindow::Caption() const { return FromQString(widget_->windowTitle()); }

void QtWindow::MoveWindow(const Rect& rect) {
  if (IsDesktop()) {
    const bool full = options_.realScreen && rect == options_.screen;
    if (full) {
      // The screen is in device pixels, and so is the full-screen picture.
      const int ratio = options_.pixelRatio;
      rect_ = rect;
      magnification_ = 1;
      fullNow_.store(true);
      LayoutDesktop();
      // The geometry too: without a window manager nobody else sets it.
      widget_->setGeometry(rect.left / ratio, rect.top / ratio, rect.Width() / ratio,
                           rect.Height() / ratio);
      widget_->showFullScreen();
    } else {
      magnification_ = options_.pixelRatio;
      fullNow_.store(false);
      if (widget_->isFullScreen()) widget_->showNormal();
      widget_->setGeometry(rect.left, rect.top, std::max(1, rect.Width()),
                           std::max(1, rect.Height()));
      rect_ = rect;
      LayoutDesktop();
    }
    widget_->update();
    return;
  }
  rect_ = rect;
  if (options_.realScreen && rect == options_.screen) {
    zoom_ = 1;
    magnification_ = 1;
    const int ratio = options_.pixelRatio;
    widget_->setFixedSize(std::max(1, rect.Width() / ratio), std::max(1, rect.Height() / ratio));
    widget_->showFullScreen();
    widget_->update();
    return;
  }
  zoom_ = options_.zoom;
  magnification_ = zoom_ * options_.pixelRatio;
  if (widget_->isFullScreen()) widget_->showNormal();
  widget_->setFixedSize(std::max(1, rect.Width()) * zoom_, std::max(1, rect.Height()) * zoom_);
  if (options_.placeOnScreen) widget_->move(rect.left, rect.top);
}

Rect QtWindow::WindowRect() const {
  if (IsDesktop() && !fullNow_.load()) {
    const QRect place = widget_->geometry();
    return Rect{place.left(), place.top(), place.left() + place.width(),
                place.top() + place.height()};
  }
  return rect_;
}

void QtWindow::Show(bool visible) {
  if (visible) {
    if (widget_->isMinimized()) widget_->showNormal();
    widget_->show();
  } else {
    widget_->hide();
  }
}

bool QtWindow::IsVisible() const { return widget_->isVisible(); }

void QtWindow::BringToForeground() {
  if (widget_->isMinimized()) widget_->showNormal();
  widget_->raise();
  widget_->activateWindow();
}

bool QtWindow::IsForeground() const { return widget_->isActiveWindow(); }

void QtWindow::SetFont(const Font& font) {
  font_ = font;
  if (IsDesktop()) return;  // the desktop keeps the system's font
  widget_->setFont(ToQFont(font, options_.zoom));
}

void QtWindow::SetWaitCursor(bool wait) {
  if (wait) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtWindow::Invalidate(const Rect* rect, bool) {
  Rect wanted = rect ? *rect : Rect{0, 0, surface_.Width(), surface_.Height()};
  invalidRect_ = invalid_ ? Union(invalidRect_, wanted) : wanted;
  invalid_ = true;
  SchedulePaint();
}

void QtWindow::SchedulePaint() {
  if (destroyed_ || paintTimer_->isActive()) return;
  // A region that stays invalid is repainted when the thread is idle, but not
  // more often than ten times a second.
  int64_t since = MonotonicMs() - lastIdlePaintMs_;
  paintTimer_->start(static_cast<int>(std::clamp<int64_t>(100 - since, 0, 100)));
}

void QtWindow::PaintDue() {
  if (!invalid_ || destroyed_) return;
  Rect clip = invalidRect_;
  lastIdlePaintMs_ = MonotonicMs();
  surface_.SetPaintClip(&clip);
  Dispatch(kWmPaint, 0, 0);
  surface_.SetPaintClip(nullptr);
  if (invalid_) SchedulePaint();
}

void QtWindow::OnSurfaceDrawn(const Rect& rect) {
  std::lock_guard<std::mutex> lock(postMutex_);
  if (!alive_) return;
  if (rect.IsEmpty()) return;
  constexpr size_t kMostDirtyAreas = 8;
  bool covered = std::any_of(dirty_.begin(), dirty_.end(), [&](const Rect& area) {
    return area.left <= rect.left && area.top <= rect.top && area.right >= rect.right &&
           area.bottom >= rect.bottom;
  });
  if (!covered) {
    if (dirty_.size() < kMostDirtyAreas) {
      dirty_.push_back(rect);
    } else {
      Rect all = rect;
      for (const Rect& area : dirty_) all = Union(all, area);
      dirty_.assign(1, all);
    }
  }
  if (!updatePending_) {
    updatePending_ = true;
    QCoreApplication::postEvent(widget_, new QEvent(kUpdateEvent));
  }
}

void QtWindow::SetCapture() { capture_ = true; }
void QtWindow::ReleaseCapture() { capture_ = false; }
bool QtWindow::HasCapture() const { return capture_; }

void QtWindow::DrawText(const Rect& rect, const std::u16string& text, Colour colour,
                        TextAlign align, const Font& font) {
  if (rect.IsEmpty()) return;
  // The text's coverage is laid out once and kept; each draw blends it into a
  // copy of the rectangle's pixels (transparent background), and the copy
  // goes back through the surface.
  const QImage& coverage =
      textCoverage_.Coverage(ToQString(text), ToQFont(font, 1), ToQtAlign(align), rect.Width(),
                             rect.Height());
  const int width = rect.Width();
  textBlock_.assign(static_cast<size_t>(width) * rect.Height(), 0);
  surface_.Read([&](const Rgb565Image& image) {
    for (int y = 0; y < rect.Height(); ++y) {
      uint16_t* dst = textBlock_.data() + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        int sx = rect.left + x, sy = rect.top + y;
        dst[x] =
            sx >= 0 && sy >= 0 && sx < image.Width() && sy < image.Height() ? image.At(sx, sy) : 0;
      }
    }
  });
  BlendCoverage(textBlock_.data(), width, coverage, colour);
  surface_.DrawPixels(rect.left, rect.top, width, rect.Height(), textBlock_.data(), width);
}

void QtWindow::DrawTextOnPixels(uint16_t* pixels, int stride, const Rect& rect,
                                const std::u16string& text, Colour colour, TextAlign align,
                                const Font& font, int scale) {
  if (rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > stride) return;
  const QImage& coverage =
      textCoverage_.Coverage(ToQString(text), ToQFont(font, std::max(1, scale)), ToQtAlign(align),
                             rect.Width(), rect.Height());
  BlendCoverage(pixels + static_cast<size_t>(rect.top) * stride + rect.left, stride, coverage,
                colour);
}

int QtWindow::TextWidth(const std::u16string& text, const Font& font) const {
  return QFontMetrics(ToQFont(font, 1)).horizontalAdvance(ToQString(text));
}

bool QtWindow::SaveScreenshot(const std::string& pngPath) {
  QPixmap shot = widget_->grab();
  return shot.save(QString::fromStdString(pngPath), "PNG");
}

void QtWindow::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  paintTimer_->stop();
  for (auto& [id, timer] : timers_) timer->stop();
  // Threads that send to a destroyed window get 0 at once.
  sent_.Close();
  Dispatch(kWmDestroy, 0, 0);
  widget_->hide();
}

void QtWindow::ReportPaint(const QRect& rect) {
  if (paintObserver_) paintObserver_(Rect{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1});
}

std::unique_ptr<Window> QtWindowSystem::CreateMainWindow(const std::u16string& caption,
                                                         const Rect& rect, WindowHandler* handler) {
  auto window = std::make_unique<QtWindow>(caption, rect, handler, options_);
  last_ = window.get();
  LParam result = window->Dispatch(kWmCreate, 0, reinterpret_cast<LParam>(window.get()));
  if (result == -1) {
    last_ = nullptr;
    return nullptr;
  }
  return window;
}

int DefaultZoom(int screenHeight) {
  int zoom = 1;
  while (320 * (zoom + 1) * 10 < screenHeight * 6) ++zoom;
  return zoom;
}

}  // namespace tolvik
