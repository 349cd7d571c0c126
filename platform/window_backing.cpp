/*
 * Implements the locked RGB565 backing picture. Each draw takes the lock and clips to the image.
 * On the window's own thread during a paint, it also clips to the paint clip. It then writes the
 * pixels, releases the lock and tells the listener which rectangle was drawn. A picture drawn
 * through DrawSource is kept beside the image with its rectangle. Any draw that overlaps it, a
 * resize or a copy first flattens it into the image, so pixels stay in drawing order.
 */
#include "platform/window_backing.h"

#include <algorithm>

namespace tolvik {

// The constructing thread counts as the window's thread until SetWindowThread names another.
BackingSurface::BackingSurface(int width, int height)
    : image_(width, height), windowThread_(std::this_thread::get_id()) {}

int BackingSurface::Width() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return image_.Width();
}

int BackingSurface::Height() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return image_.Height();
}

// Clamps to the image, then intersects with the paint clip only for the window thread; e.g. wanted
// (-5,0,10,10) on a 240-wide image gives (0,0,10,10).
Rect BackingSurface::ClipFor(const Rect& wanted, bool fromWindowThread) const {
  Rect r = wanted;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, image_.Width());
  r.bottom = std::min(r.bottom, image_.Height());
  if (fromWindowThread && clipActive_) {
    r.left = std::max(r.left, clip_.left);
    r.top = std::max(r.top, clip_.top);
    r.right = std::min(r.right, clip_.right);
    r.bottom = std::min(r.bottom, clip_.bottom);
  }
  return r;
}

void BackingSurface::DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) {
  if (!pixels || w <= 0 || h <= 0) return;
  bool fromWindowThread = false;
  Rect drawn;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fromWindowThread = std::this_thread::get_id() == windowThread_;
    drawn = ClipFor(Rect{x, y, x + w, y + h}, fromWindowThread);
    if (drawn.IsEmpty()) return;
    // Flattening first puts the source's pixels under the new ones; otherwise a later flatten
    // would paint the source over this draw.
    FlattenUnder(drawn);
    for (int row = drawn.top; row < drawn.bottom; ++row) {
      // Skips the part of the caller's buffer that clipping trimmed: a draw at x = -3 starts 3
      // pixels into each source row.
      const uint16_t* src = pixels + static_cast<size_t>(row - y) * stride + (drawn.left - x);
      std::copy(src, src + drawn.Width(), image_.Row(row) + drawn.left);
    }
  }
  // The listener runs under its own mutex after the image lock is released, and gets the first
  // pixel actually drawn, not the buffer's start.
  std::lock_guard<std::mutex> lock(listenerMutex_);
  if (listener_) {
    const uint16_t* first = pixels + static_cast<size_t>(drawn.top - y) * stride + (drawn.left - x);
    listener_(DrawInfo{drawn, first, stride, fromWindowThread});
  }
}

bool BackingSurface::DrawInPlace(int x, int y, int w, int h, PixelFiller fill, void* context) {
  if (!fill || w <= 0 || h <= 0) return false;
  bool fromWindowThread = false;
  const Rect wanted{x, y, x + w, y + h};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fromWindowThread = std::this_thread::get_id() == windowThread_;
    // The filler writes the whole rectangle, so there is no partial draw: any clipping refuses the
    // draw and returns false.
    if (!(ClipFor(wanted, fromWindowThread) == wanted)) return false;
    FlattenUnder(wanted);
    fill(context, image_.Row(y) + x, image_.Stride());
  }
  std::lock_guard<std::mutex> lock(listenerMutex_);
  if (listener_) listener_(DrawInfo{wanted, nullptr, 0, fromWindowThread});
  return true;
}

bool BackingSurface::DrawSource(int x, int y, int w, int h,
                                const std::shared_ptr<PictureSource>& source, SourceUpdate update,
                                void* context) {
  if (!source || w <= 0 || h <= 0) return false;
  bool fromWindowThread = false;
  const Rect wanted{x, y, x + w, y + h};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fromWindowThread = std::this_thread::get_id() == windowThread_;
    if (!(ClipFor(wanted, fromWindowThread) == wanted)) return false;
    // Another source, or this one elsewhere, goes into the image first; the
    // same one in the same place is simply replaced.
    if (source_ != source || !(sourceRect_ == wanted)) FlattenUnder(sourceRect_);
    // update runs while the lock is held and before the new source is stored.
    if (update) update(context);
    source_ = source;
    sourceRect_ = wanted;
  }
  std::lock_guard<std::mutex> lock(listenerMutex_);
  if (listener_) listener_(DrawInfo{wanted, nullptr, 0, fromWindowThread});
  return true;
}

void BackingSurface::FlattenLocked() const {
  if (!source_) return;
  // The source is moved out and the fields cleared before reading; a source whose size no longer
  // matches its rectangle is dropped without being drawn.
  const std::shared_ptr<PictureSource> source = std::move(source_);
  source_.reset();
  const Rect rect = sourceRect_;
  sourceRect_ = Rect{};
  if (source->Width() == rect.Width() && source->Height() == rect.Height()) {
    source->ReadRows(0, rect.Height(), image_.Row(rect.top) + rect.left, image_.Stride());
  }
}

void BackingSurface::FlattenUnder(const Rect& drawn) const {
  const Rect& s = sourceRect_;
  // Half-open overlap test: rectangles that only touch at an edge do not flatten the source.
  if (source_ && drawn.left < s.right && s.left < drawn.right && drawn.top < s.bottom &&
      s.top < drawn.bottom) {
    FlattenLocked();
  }
}

void BackingSurface::FillRect(const Rect& rect, uint16_t colour) {
  bool fromWindowThread = false;
  Rect drawn;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fromWindowThread = std::this_thread::get_id() == windowThread_;
    drawn = ClipFor(rect, fromWindowThread);
    if (drawn.IsEmpty()) return;
    FlattenUnder(drawn);
    for (int row = drawn.top; row < drawn.bottom; ++row) {
      std::fill(image_.Row(row) + drawn.left, image_.Row(row) + drawn.right, colour);
    }
  }
  std::lock_guard<std::mutex> lock(listenerMutex_);
  if (listener_) listener_(DrawInfo{drawn, nullptr, 0, fromWindowThread});
}

void BackingSurface::Resize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The same size leaves both the image and the source as they are.
  if (width == image_.Width() && height == image_.Height()) return;
  // Flattening first moves the source's pixels into the image, so they are carried into the
  // resized image.
  FlattenLocked();
  Rgb565Image resized(width, height);
  // Old pixels keep their positions from the top-left corner.
  CopyRect(image_, 0, 0, image_.Width(), image_.Height(), resized, 0, 0);
  image_ = std::move(resized);
}

void BackingSurface::SetWindowThread(std::thread::id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  windowThread_ = id;
}

void BackingSurface::SetPaintClip(const Rect* clip) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the window thread's draws see this clip; draws from other threads ignore it.
  clipActive_ = clip != nullptr;
  if (clip) clip_ = *clip;
}

void BackingSurface::SetDrawListener(DrawListener listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = std::move(listener);
}

Rgb565Image BackingSurface::Copy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy holds plain pixels; after this the source is no longer kept over the image.
  FlattenLocked();
  return image_;
}

}  // namespace tolvik
