#include "platform/qt/video_area.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tolvik {

VideoArea::VideoArea(std::function<void(const Rect&)> drawn)
    : drawn_(std::move(drawn)), image_(1, 1) {}

int VideoArea::Width() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return image_.Width();
}

int VideoArea::Height() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return image_.Height();
}

void VideoArea::DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) {
  Rect window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Rect rect{std::max(0, x), std::max(0, y), std::min(image_.Width(), x + w),
                    std::min(image_.Height(), y + h)};
    if (rect.IsEmpty()) return;
    CopyPixels(pixels, w, h, stride, 0, 0, w, h, image_, x, y);
    shown_ = true;
    window = ToWindowLocked(rect);
  }
  if (drawn_) drawn_(window);
}

void VideoArea::FillRect(const Rect& rect, uint16_t colour) {
  Rect window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Rect clipped{std::max(0, rect.left), std::max(0, rect.top),
                       std::min(image_.Width(), rect.right), std::min(image_.Height(), rect.bottom)};
    if (clipped.IsEmpty()) return;
    for (int y = clipped.top; y < clipped.bottom; ++y) {
      std::fill(image_.Row(y) + clipped.left, image_.Row(y) + clipped.right, colour);
    }
    window = ToWindowLocked(clipped);
  }
  if (drawn_) drawn_(window);
}

Rect VideoArea::ToWindowLocked(const Rect& area) const {
  // Outward, so that a repaint covers every device pixel drawn.
  return Rect{windowRect_.left + static_cast<int>(std::floor(area.left / ratio_)),
              windowRect_.top + static_cast<int>(std::floor(area.top / ratio_)),
              windowRect_.left + static_cast<int>(std::ceil(area.right / ratio_)),
              windowRect_.top + static_cast<int>(std::ceil(area.bottom / ratio_))};
}

Rect VideoArea::ToWindow(const Rect& area) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ToWindowLocked(area);
}

void VideoArea::Resize(const Rect& windowRect, double pixelRatio) {
  std::lock_guard<std::mutex> lock(mutex_);
  ratio_ = pixelRatio > 0 ? pixelRatio : 1.0;
  const int width = std::max(1, static_cast<int>(std::lround(windowRect.Width() * ratio_)));
  const int height = std::max(1, static_cast<int>(std::lround(windowRect.Height() * ratio_)));
  windowRect_ = windowRect;
  if (width != image_.Width() || height != image_.Height()) {
    image_ = Rgb565Image(width, height);
  }
}

Rect VideoArea::WindowRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return windowRect_;
}

void VideoArea::Hide() {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_ = false;
}

bool VideoArea::Shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

void VideoArea::Paint(QPainter& painter) const {
  std::lock_guard<std::mutex> lock(mutex_);
  QImage view(reinterpret_cast<const uchar*>(image_.Data()), image_.Width(), image_.Height(),
              image_.Width() * 2, QImage::Format_RGB16);
  view.setDevicePixelRatio(ratio_);
  painter.drawImage(QPointF(windowRect_.left, windowRect_.top), view);
}

}  // namespace tolvik
