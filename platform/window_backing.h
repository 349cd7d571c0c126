// The picture behind a window's client area: an RGB565 image under a lock that
// any thread may draw into. After each draw a listener learns the changed
// rectangle (the real window schedules a repaint from it) without waiting for
// the window's thread. While the window's thread paints, its own drawing is
// clipped to the rectangle being painted.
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

  void Resize(int width, int height);
  // The thread whose drawing the paint clip applies to.
  void SetWindowThread(std::thread::id id);
  // Clips the window thread's drawing to `clip` (null: no clip).
  void SetPaintClip(const Rect* clip);
  void SetDrawListener(DrawListener listener);

  // Runs `reader` on the picture under the lock (keep it short). A template,
  // so that a repaint's reader is not copied into a heap-held function.
  template <class Reader>
  void Read(const Reader& reader) const {
    std::lock_guard<std::mutex> lock(mutex_);
    reader(image_);
  }
  Rgb565Image Copy() const;

 private:
  Rect ClipFor(const Rect& wanted, bool fromWindowThread) const;

  mutable std::mutex mutex_;
  Rgb565Image image_;
  std::thread::id windowThread_;
  bool clipActive_ = false;
  Rect clip_;
  std::mutex listenerMutex_;
  DrawListener listener_;
};

}  // namespace tolvik
