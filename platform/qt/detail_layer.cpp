#include "platform/qt/detail_layer.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>

namespace tolvik {

namespace {
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
Rect Bounds(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}
}  // namespace

DetailLayer::DetailLayer(int windowWidth, int windowHeight, int zoom,
                         std::function<void(const Rect&)> drawn)
    : zoom_(std::max(1, zoom)),
      drawn_(std::move(drawn)),
      image_(std::max(1, windowWidth) * zoom_, std::max(1, windowHeight) * zoom_) {}

void DetailLayer::DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) {
  Rect rect{std::max(0, x), std::max(0, y), std::min(image_.Width(), x + w),
            std::min(image_.Height(), y + h)};
  if (rect.IsEmpty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    CopyPixels(pixels, w, h, stride, 0, 0, w, h, image_, x, y);
    // Pictures drawn side by side (a wall's tiles) are shown together.
    shown_ = Bounds(shown_, rect);
  }
  if (drawn_) {
    drawn_(Rect{rect.left / zoom_, rect.top / zoom_, (rect.right + zoom_ - 1) / zoom_,
                (rect.bottom + zoom_ - 1) / zoom_});
  }
}

void DetailLayer::FillRect(const Rect& rect, uint16_t) {
  Hide(Rect{rect.left / zoom_, rect.top / zoom_, (rect.right + zoom_ - 1) / zoom_,
            (rect.bottom + zoom_ - 1) / zoom_});
}

void DetailLayer::Hide(const Rect& windowRect) {
  const Rect device{windowRect.left * zoom_, windowRect.top * zoom_, windowRect.right * zoom_,
                    windowRect.bottom * zoom_};
  std::lock_guard<std::mutex> lock(mutex_);
  if (Overlap(device, shown_)) shown_ = Rect{};
}

Rect DetailLayer::Shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

void DetailLayer::Paint(QPainter& painter, const QRect& target, int pixelRatio) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shown_.IsEmpty()) return;
  const QRect area = QRect(shown_.left, shown_.top, shown_.Width(), shown_.Height()) & target;
  if (area.isEmpty()) return;
  const QImage view(reinterpret_cast<const uchar*>(image_.Data()), image_.Width(),
                    image_.Height(), image_.Width() * 2, QImage::Format_RGB16);
  if (pixelRatio <= 1) {
    painter.drawImage(area.topLeft(), view, area);
    return;
  }
  const qreal scale = 1.0 / pixelRatio;
  painter.drawImage(QRectF(area.left() * scale, area.top() * scale, area.width() * scale,
                           area.height() * scale),
                    view, area);
}

}  // namespace tolvik
