// The picture behind a window's client area: an RGB565 image under a lock that
// any thread may draw into. After each draw a listener learns the changed
// rectangle (the real window schedules a repaint from it) without waiting for
// the window's thread. While the window's thread paints, its own drawing is
// clipped to the rectangle being painted. A picture drawn as a source is kept
// in its own form over the image and made into pixels when the image is read
// or something is drawn over it; a repaint may instead read it a band at a
// time (ReadLayered).
#pragma once

#include <functional>
#include <mutex>
#include <thread>

#include "platform/image.h"
#include "platform/window_surface.h"

namespace tolvik {

class BackingSurface : public WindowSurface {
 public:
  // Told of every draw: the rectangle (already clipped), the pixels drawn
  // there (stride in pixels; null for a fill or a draw in place) and whether the window's own
  // thread drew. Runs on the drawing thread, outside the surface's lock.
  struct DrawInfo {
    Rect rect;
    const uint16_t* pixels = nullptr;
    int stride = 0;
    bool fromWindowThread = false;
  };
  using DrawListener = std::function<void(const DrawInfo&)>;

  BackingSurface(int width, int height);

  int Width() const override;
  int Height() const override;
  void DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) override;
  void FillRect(const Rect& rect, uint16_t colour) override;
  // Fills under the lock, as DrawPixels copies; the listener is told with
  // null pixels, as for a fill.
  bool DrawInPlace(int x, int y, int w, int h, PixelFiller fill, void* context) override;
  // Keeps the source over the image; the listener is told with null pixels.
  bool DrawSource(int x, int y, int w, int h, const std::shared_ptr<PictureSource>& source,
                  SourceUpdate update, void* context) override;

  void Resize(int width, int height);
  // The thread whose drawing the paint clip applies to.
  void SetWindowThread(std::thread::id id);
  // Clips the window thread's drawing to `clip` (null: no clip).
  void SetPaintClip(const Rect* clip);
  void SetDrawListener(DrawListener listener);

  // Runs `reader` on the picture under the lock (keep it short). A template,
  // so that a repaint's reader is not copied into a heap-held function. A
  // source shown over the image is made into its pixels first.
  template <class Reader>
  void Read(const Reader& reader) const {
    std::lock_guard<std::mutex> lock(mutex_);
    FlattenLocked();
    reader(image_);
  }
  // The same, but a source shown over the image stays as it is:
  // reader(image, source, rect) gets it (null when there is none) and where
  // it lies; the image holds no valid pixels there.
  template <class Reader>
  void ReadLayered(const Reader& reader) const {
    std::lock_guard<std::mutex> lock(mutex_);
    reader(static_cast<const Rgb565Image&>(image_),
           static_cast<const PictureSource*>(source_.get()), sourceRect_);
  }
  Rgb565Image Copy() const;

 private:
  Rect ClipFor(const Rect& wanted, bool fromWindowThread) const;
  // Makes the shown source's pixels in the image and lets go of it.
  void FlattenLocked() const;
  // The same where `drawn` overlaps it.
  void FlattenUnder(const Rect& drawn) const;

  mutable std::mutex mutex_;
  // The image and the source over it together are the picture; a reader
  // that needs plain pixels moves the source into the image.
  mutable Rgb565Image image_;
  mutable std::shared_ptr<PictureSource> source_;
  mutable Rect sourceRect_;
  std::thread::id windowThread_;
  bool clipActive_ = false;
  Rect clip_;
  std::mutex listenerMutex_;
  DrawListener listener_;
};

}  // namespace tolvik
