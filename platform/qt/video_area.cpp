/*
 * Keeps the video area's pixels as one RGB565 image in device pixels, plus at most one whole
 * picture held aside as a layer over it, all under one mutex. Writers change the image or layer
 * under the lock and grow pictures_ to the bounding box of what was drawn. They then call drawn_
 * with the window rectangle to repaint, outside the lock. Any write that lands on the layer first
 * flattens it into the image, so newer pixels are never hidden under an older picture. Paint
 * copies requested parts into the window, straight into the raster when it can and through Qt
 * otherwise.
 */
#include "platform/qt/video_area.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/qt/rgb32_rows.h"

namespace tolvik {
namespace {

// Half-open rectangles: edges that only touch do not overlap. The empty layer Rect{} at the origin
// never overlaps a rectangle already clipped to non-negative left, since a.left < 0 fails.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// The image is 1x1 until the first Resize gives it a real size.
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

// Clips to the image and copies the rows in. drawn_ runs after the lock is released, so the
// callback may call back into this object without deadlocking on the non-recursive mutex.
void VideoArea::DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) {
  Rect window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Rect rect{std::max(0, x), std::max(0, y), std::min(image_.Width(), x + w),
                    std::min(image_.Height(), y + h)};
    if (rect.IsEmpty()) return;
    if (Overlap(rect, layerRect_)) FlattenLocked();
    for (int row = rect.top; row < rect.bottom; ++row) {
      // Offsets skip the clipped-off part of the source. With x = -3, rect.left is 0 and each row
      // starts 3 pixels into `pixels`.
      const uint16_t* in = pixels + static_cast<ptrdiff_t>(row - y) * stride + (rect.left - x);
      std::memcpy(image_.Row(row) + rect.left, in, sizeof(uint16_t) * rect.Width());
    }
    shown_ = true;
    pictures_ =
        pictures_.IsEmpty()
            ? rect
            : Rect{std::min(pictures_.left, rect.left), std::min(pictures_.top, rect.top),
                   std::max(pictures_.right, rect.right), std::max(pictures_.bottom, rect.bottom)};
    window = ToWindowLocked(rect);
  }
  if (drawn_) drawn_(window);
}

void VideoArea::FillRect(const Rect& rect, uint16_t colour) {
  Rect window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Rect clipped{std::max(0, rect.left), std::max(0, rect.top),
                       std::min(image_.Width(), rect.right),
                       std::min(image_.Height(), rect.bottom)};
    if (clipped.IsEmpty()) return;
    if (Overlap(clipped, layerRect_)) FlattenLocked();
    for (int y = clipped.top; y < clipped.bottom; ++y) {
      std::fill(image_.Row(y) + clipped.left, image_.Row(y) + clipped.right, colour);
    }
    // Only a fill covering every drawn picture forgets them; a partial fill leaves pictures_ as it
    // was.
    if (clipped.left <= pictures_.left && clipped.top <= pictures_.top &&
        clipped.right >= pictures_.right && clipped.bottom >= pictures_.bottom) {
      pictures_ = Rect{};
    }
    window = ToWindowLocked(clipped);
  }
  if (drawn_) drawn_(window);
}

// The picture is swapped in, not copied. After a successful call the caller's vector holds the
// previous layer's buffer. A layer at a different place is flattened first, while one at the same
// place is simply replaced.
void VideoArea::DrawPicture(int x, int y, int w, int h, std::vector<uint16_t>& picture) {
  const Rect rect{x, y, x + w, y + h};
  Rect window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool inside = !rect.IsEmpty() && x >= 0 && y >= 0 && rect.right <= image_.Width() &&
                        rect.bottom <= image_.Height() &&
                        picture.size() >= static_cast<size_t>(w) * h;
    if (inside) {
      if (!layerRect_.IsEmpty() && !(layerRect_ == rect)) FlattenLocked();
      layer_.swap(picture);
      layerRect_ = rect;
      shown_ = true;
      pictures_ = pictures_.IsEmpty()
                      ? rect
                      : Rect{std::min(pictures_.left, rect.left), std::min(pictures_.top, rect.top),
                             std::max(pictures_.right, rect.right),
                             std::max(pictures_.bottom, rect.bottom)};
      window = ToWindowLocked(rect);
    }
  }
  // An empty window means the picture did not fit inside the image. It is then clipped and copied
  // by DrawPixels with stride w, and the caller's vector is left untouched.
  if (window.IsEmpty()) {
    // Not inside the area (built for a size it no longer has): clipped, copied.
    if (w > 0 && h > 0 && picture.size() >= static_cast<size_t>(w) * h) {
      DrawPixels(x, y, w, h, picture.data(), w);
    }
    return;
  }
  if (drawn_) drawn_(window);
}

// Callers hold the mutex. The layer must lie inside the image, which DrawPicture checked, and
// Resize flattens before the image is replaced.
void VideoArea::FlattenLocked() {
  if (layerRect_.IsEmpty()) return;
  const int width = layerRect_.Width();
  for (int row = layerRect_.top; row < layerRect_.bottom; ++row) {
    std::memcpy(image_.Row(row) + layerRect_.left,
                layer_.data() + static_cast<size_t>(row - layerRect_.top) * width,
                sizeof(uint16_t) * width);
  }
  layerRect_ = Rect{};
}

// Example at ratio 2: area columns 3 to 7 give floor(1.5)=1 to ceil(3.5)=4, each offset by the
// window's left edge.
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

// A non-positive ratio is taken as 1. When the pixel size is unchanged, the contents are kept
// while the window rectangle and ratio are still updated.
void VideoArea::Resize(const Rect& windowRect, double pixelRatio) {
  std::lock_guard<std::mutex> lock(mutex_);
  ratio_ = pixelRatio > 0 ? pixelRatio : 1.0;
  const int width = std::max(1, static_cast<int>(std::lround(windowRect.Width() * ratio_)));
  const int height = std::max(1, static_cast<int>(std::lround(windowRect.Height() * ratio_)));
  windowRect_ = windowRect;
  if (width == image_.Width() && height == image_.Height()) return;
  FlattenLocked();  // a picture taken whole stands in too
  // Until the next picture is drawn at the new size, the last one stands in
  // for it, stretched to where a picture of its shape goes (aspect kept,
  // centred), so that a window being resized does not flash black.
  Rgb565Image next(width, height, 0);
  const Rect was = pictures_;
  pictures_ = Rect{};
  if (shown_ && !was.IsEmpty()) {
    // 64-bit so the products below do not overflow. Example: a 640x360 picture into a 1000x1000
    // image gives fitHeight 360*1000/640=562 and top (1000-562)/2=219.
    const int64_t wasWidth = was.Width(), wasHeight = was.Height();
    int fitWidth = width;
    int fitHeight = static_cast<int>(wasHeight * width / wasWidth);
    if (fitHeight > height) {
      fitHeight = height;
      fitWidth = static_cast<int>(wasWidth * height / wasHeight);
    }
    const int left = (width - fitWidth) / 2, top = (height - fitHeight) / 2;
    for (int y = 0; y < fitHeight; ++y) {
      // Nearest-neighbour sampling: y*wasHeight/fitHeight stays below wasHeight, so every source
      // row lies within the old picture rectangle of the old image.
      const uint16_t* in = image_.Row(was.top + static_cast<int>(y * wasHeight / fitHeight));
      uint16_t* out = next.Row(top + y) + left;
      for (int x = 0; x < fitWidth; ++x) out[x] = in[was.left + x * wasWidth / fitWidth];
    }
    if (fitWidth > 0 && fitHeight > 0) pictures_ = Rect{left, top, left + fitWidth, top + fitHeight};
  }
  image_ = std::move(next);
}

Rect VideoArea::WindowRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return windowRect_;
}

// Only the flags change; the pixels stay in the image.
void VideoArea::Hide() {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_ = false;
  pictures_ = Rect{};
}

// With no picture drawn, the whole window rectangle is reported.
Rect VideoArea::PicturesRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pictures_.IsEmpty() ? windowRect_ : ToWindowLocked(pictures_);
}

bool VideoArea::Shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

// Called from Paint with the mutex held, so members are read without locking here. Example at
// scale 2: a target starting 10 window pixels right of the area, 5 wide, reads source columns 20
// to 30. Each ExpandRgb565Rows call fences its own streamed stores.
bool VideoArea::WriteDirect(QPainter& painter, const QRect& target) const {
  // Only at a whole number of device pixels per pixel, the area's own ratio,
  // from a whole pixel of the raster; anything else goes through Qt.
  DirectRaster raster;
  if (!FindDirectRaster(painter, &raster) || !raster.wholeOrigin || raster.scale != ratio_ ||
      raster.scale != std::floor(raster.scale)) {
    return false;
  }
  const int s = static_cast<int>(raster.scale);
  const QRect source((target.left() - windowRect_.left) * s, (target.top() - windowRect_.top) * s,
                     target.width() * s, target.height() * s);
  const QRect placed = QRect(target.topLeft() * s, target.size() * s).translated(raster.origin);
  if (!QRect(0, 0, image_.Width(), image_.Height()).contains(source) ||
      !raster.rect.contains(placed)) {
    return false;
  }
  const std::ptrdiff_t stride = raster.bytesPerLine / 4;
  const Rect& layer = layerRect_;
  const int left = source.left(), right = source.left() + source.width();
  const int top = source.top(), bottom = source.top() + source.height();
  // The layer's columns and rows within the source's, [from, to) and
  // [layerTop, layerBottom) (empty without one).
  const int from = std::clamp(layer.left, left, right);
  // With no column overlap (including the empty layer Rect{}), from equals to and both layer rows
  // become bottom. Then own(top, bottom) widens every row from the image.
  const int to = std::clamp(layer.right, from, right);
  const int layerTop = from == to ? bottom : std::clamp(layer.top, top, bottom);
  const int layerBottom = from == to ? bottom : std::clamp(layer.bottom, layerTop, bottom);
  // Rows the layer does not cut are widened in one call each side of it.
  const auto own = [&](int first, int last) {
    if (last > first) {
      ExpandRgb565Rows(image_.Row(first) + left, image_.Stride(),
                       raster.Pixel(placed.left(), placed.top() + first - top), stride,
                       right - left, last - first);
    }
  };
  own(top, layerTop);
  if (layerBottom > layerTop) {
    const int rows = layerBottom - layerTop;
    uint32_t* out = raster.Pixel(placed.left(), placed.top() + layerTop - top);
    if (from > left) {
      ExpandRgb565Rows(image_.Row(layerTop) + left, image_.Stride(), out, stride, from - left,
                       rows);
    }
    // Layer rows start at the layer's own origin, so the offset counts rows from layer.top and
    // columns from layer.left, with the layer's width as stride.
    ExpandRgb565Rows(layer_.data() + static_cast<size_t>(layerTop - layer.top) * layer.Width() +
                         (from - layer.left),
                     layer.Width(), out + (from - left), stride, to - from, rows);
    if (right > to) {
      ExpandRgb565Rows(image_.Row(layerTop) + to, image_.Stride(), out + (to - left), stride,
                       right - to, rows);
    }
  }
  own(layerBottom, bottom);
  return true;
}

// The lock is held for the whole paint, so writers wait until every part is copied.
void VideoArea::Paint(QPainter& painter, const QRegion& region) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const QRect video(windowRect_.left, windowRect_.top, windowRect_.Width(), windowRect_.Height());
  for (const QRect& part : region) {
    const QRect target = part & video;
    if (target.isEmpty() || WriteDirect(painter, target)) continue;
    // Through Qt, which widens RGB565 with the same bit replication.
    const QImage view(reinterpret_cast<const uchar*>(image_.Data()), image_.Width(),
                      image_.Height(), image_.Width() * 2, QImage::Format_RGB16);
    // Device-pixel rectangle of the image; at a fractional ratio it has fractional edges and Qt
    // scales it.
    const QRectF source((target.left() - video.left()) * ratio_,
                        (target.top() - video.top()) * ratio_, target.width() * ratio_,
                        target.height() * ratio_);
    painter.drawImage(QRectF(target), view, source);
    if (layerRect_.IsEmpty()) continue;
    // The picture taken whole, over it, clipped to the repainted part.
    const QRectF placed(video.left() + layerRect_.left / ratio_,
                        video.top() + layerRect_.top / ratio_, layerRect_.Width() / ratio_,
                        layerRect_.Height() / ratio_);
    if (!placed.intersects(QRectF(target))) continue;
    const QImage layer(reinterpret_cast<const uchar*>(layer_.data()), layerRect_.Width(),
                       layerRect_.Height(), layerRect_.Width() * 2, QImage::Format_RGB16);
    // save and restore keep the clip from narrowing the later parts of the region.
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(placed, layer);
    painter.restore();
  }
}

}  // namespace tolvik
