#include "platform/qt/video_area.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "platform/qt/rgb32_rows.h"

namespace tolvik {
namespace {

QImage BlackImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(0xFF000000u);
  return image;
}

}  // namespace

VideoArea::VideoArea(std::function<void(const Rect&)> drawn)
    : drawn_(std::move(drawn)), image_(BlackImage(1, 1)) {}

int VideoArea::Width() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return image_.width();
}

int VideoArea::Height() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return image_.height();
}

void VideoArea::DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) {
  Rect window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Rect rect{std::max(0, x), std::max(0, y), std::min(image_.width(), x + w),
                    std::min(image_.height(), y + h)};
    if (rect.IsEmpty()) return;
    // Widened here, on the drawing thread, once per picture.
    uchar* bits = image_.bits();
    const qsizetype bytesPerLine = image_.bytesPerLine();
    for (int row = rect.top; row < rect.bottom; ++row) {
      const uint16_t* in = pixels + static_cast<ptrdiff_t>(row - y) * stride + (rect.left - x);
      auto* out = reinterpret_cast<uint32_t*>(bits + row * bytesPerLine) + rect.left;
      ExpandRgb565Row(in, out, rect.Width());
    }
    shown_ = true;
    pictures_ = pictures_.IsEmpty()
                    ? rect
                    : Rect{std::min(pictures_.left, rect.left), std::min(pictures_.top, rect.top),
                           std::max(pictures_.right, rect.right),
                           std::max(pictures_.bottom, rect.bottom)};
    window = ToWindowLocked(rect);
  }
  if (drawn_) drawn_(window);
}

void VideoArea::FillRect(const Rect& rect, uint16_t colour) {
  Rect window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Rect clipped{std::max(0, rect.left), std::max(0, rect.top),
                       std::min(image_.width(), rect.right), std::min(image_.height(), rect.bottom)};
    if (clipped.IsEmpty()) return;
    uint32_t wide = 0;
    ExpandRgb565Row(&colour, &wide, 1);
    for (int y = clipped.top; y < clipped.bottom; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(image_.scanLine(y));
      std::fill(row + clipped.left, row + clipped.right, wide);
    }
    if (clipped.left <= pictures_.left && clipped.top <= pictures_.top &&
        clipped.right >= pictures_.right && clipped.bottom >= pictures_.bottom) {
      pictures_ = Rect{};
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
  pictures_ = Rect{};
  if (width != image_.width() || height != image_.height()) image_ = BlackImage(width, height);
}

Rect VideoArea::WindowRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return windowRect_;
}

void VideoArea::Hide() {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_ = false;
  pictures_ = Rect{};
}

Rect VideoArea::PicturesRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pictures_.IsEmpty() ? windowRect_ : ToWindowLocked(pictures_);
}

bool VideoArea::Shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

void VideoArea::Paint(QPainter& painter, const QRegion& region) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const QRect video(windowRect_.left, windowRect_.top, windowRect_.Width(), windowRect_.Height());
  for (const QRect& part : region) {
    const QRect target = part & video;
    if (target.isEmpty()) continue;
    // The same pixels in the image, in device pixels: 32-bit onto the 32-bit
    // store at one device pixel each is a row copy in Qt's raster engine.
    const QRectF source((target.left() - video.left()) * ratio_,
                        (target.top() - video.top()) * ratio_, target.width() * ratio_,
                        target.height() * ratio_);
    painter.drawImage(QRectF(target), image_, source);
  }
}

}  // namespace tolvik
