// The drawing seam between the client's logic and the window system: the
// window's client area (or the whole screen in full-screen mode) as an RGB565
// picture. Any thread may draw; the realisation copies under its own lock and
// has the window repaint the changed rectangle on the window system's thread,
// so a drawing thread never waits for the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/image.h"

namespace tolvik {

// A picture kept in the form it was decoded in, whose RGB565 rows are made
// only when they are read (by a repaint, a band at a time, or by whoever
// needs the pixels). Read only under the lock of the surface that shows it.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Makes rows [top, top + count) of the picture, each Width() pixels, into
  // out (rows `stride` pixels apart).
  virtual void ReadRows(int top, int count, uint16_t* out, int stride) const = 0;
  // Makes rows [top, top + count) straight as a desktop window's 32-bit
  // pixels (WidenRgb565 of what ReadRows makes), streamed to memory and
  // fenced, where the source can do that without making the RGB565 rows.
  // False, with nothing written, where it cannot: read RGB565 rows then.
  virtual bool ReadWideRows(int top, int count, uint32_t* out, std::ptrdiff_t stride) const {
    (void)top, (void)count, (void)out, (void)stride;
    return false;
  }
};

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Draws a w x h RGB565 block (stride in pixels) with its top-left at (x, y).
  virtual void DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) = 0;
  // Draws the rectangle (sx, sy, w, h) of image at (x, y).
  virtual void DrawImage(int x, int y, const Rgb565Image& image, int sx, int sy, int w, int h) {
    if (sx < 0 || sy < 0 || sx + w > image.Width() || sy + h > image.Height()) return;
    DrawPixels(x, y, w, h, image.Row(sy) + sx, image.Stride());
  }
  virtual void FillRect(const Rect& rect, uint16_t colour) = 0;
  // Lets `fill(context, pixels, stride)` store a w x h block with its top-left
  // at (x, y) straight into the surface's own memory (stride in pixels),
  // sparing the copy of a whole picture. False, with nothing written, where
  // the surface has no such memory or the block is not wholly inside it:
  // draw with DrawPixels then.
  using PixelFiller = void (*)(void* context, uint16_t* pixels, int stride);
  virtual bool DrawInPlace(int x, int y, int w, int h, PixelFiller fill, void* context) {
    (void)x, (void)y, (void)w, (void)h, (void)fill, (void)context;
    return false;
  }
  // Shows `source` as the w x h block with its top-left at (x, y) until
  // something else is drawn over it, its pixels made only when they are
  // read. `update(context)` runs first, under the surface's own lock, so that
  // the source can take its new w x h picture while no reader looks at it.
  // False, with nothing run, where the surface keeps no such pictures or the
  // block is not wholly inside it: draw the pixels then.
  using SourceUpdate = void (*)(void* context);
  virtual bool DrawSource(int x, int y, int w, int h, const std::shared_ptr<PictureSource>& source,
                          SourceUpdate update, void* context) {
    (void)x, (void)y, (void)w, (void)h, (void)source, (void)update, (void)context;
    return false;
  }
};

// An in-memory surface: for tests, for off-screen composition and as the
// backing picture of a real window.
class ImageSurface : public WindowSurface {
 public:
  ImageSurface(int width, int height) : image_(width, height) {}
  int Width() const override { return image_.Width(); }
  int Height() const override { return image_.Height(); }
  void DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) override {
    CopyPixels(pixels, w, h, stride, 0, 0, w, h, image_, x, y);
  }
  void FillRect(const Rect& rect, uint16_t colour) override {
    for (int y = rect.top < 0 ? 0 : rect.top; y < rect.bottom && y < image_.Height(); ++y) {
      for (int x = rect.left < 0 ? 0 : rect.left; x < rect.right && x < image_.Width(); ++x) {
        image_.At(x, y) = colour;
      }
    }
  }
  bool DrawInPlace(int x, int y, int w, int h, PixelFiller fill, void* context) override {
    if (!fill || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > image_.Width() ||
        y + h > image_.Height()) {
      return false;
    }
    fill(context, image_.Row(y) + x, image_.Stride());
    return true;
  }
  const Rgb565Image& Image() const { return image_; }
  Rgb565Image& Image() { return image_; }

 private:
  Rgb565Image image_;
};

}  // namespace tolvik
