// An in-memory RGB565 picture (red in bits 15-11, green 10-5, blue 4-0): the one
// pixel format between decoder, scalers, skin bitmaps, screen and snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvik {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;   // exclusive
  int bottom = 0;  // exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

class Rgb565Image {
 public:
  Rgb565Image() = default;
  Rgb565Image(int width, int height, uint16_t fill = 0) { Resize(width, height, fill); }

  void Resize(int width, int height, uint16_t fill = 0) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    pixels_.assign(static_cast<size_t>(width_) * height_, fill);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return pixels_.empty(); }
  // Pixels per row (rows are packed).
  int Stride() const { return width_; }
  uint16_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint16_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  uint16_t& At(int x, int y) { return Row(y)[x]; }
  uint16_t At(int x, int y) const { return Row(y)[x]; }
  uint16_t* Data() { return pixels_.data(); }
  const uint16_t* Data() const { return pixels_.data(); }
  void Fill(uint16_t value) { pixels_.assign(pixels_.size(), value); }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint16_t> pixels_;
};

constexpr uint16_t PackRgb565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// An RGB565 pixel as a desktop window's opaque 32-bit pixel, 0xFFRRGGBB,
// each field's high bits repeated in its low bits (as Qt draws an RGB16 image).
constexpr uint32_t WidenRgb565(uint16_t pixel) {
  const uint32_t c = pixel;
  return 0xFF000000u | ((c << 8) & 0xF80000u) | ((c << 3) & 0x70000u) | ((c << 5) & 0xFC00u) |
         ((c >> 1) & 0x300u) | ((c << 3) & 0xF8u) | ((c >> 2) & 0x7u);
}

// A w x h block to copy from (sx, sy) of a source to (dx, dy) of a destination; 64-bit so that
// coordinates read from files cannot overflow while the block is clipped.
struct CopyBlock {
  int64_t sx, sy, w, h, dx, dy;
};
// Clips the block to a source and a destination of the given sizes; false when nothing is left.
bool ClipCopyBlock(CopyBlock& block, int64_t srcWidth, int64_t srcHeight, int64_t dstWidth,
                   int64_t dstHeight);

// Copies a w x h block from (sx, sy) of src to (dx, dy) of dst, clipped to both
// pictures. srcStride is in pixels.
void CopyPixels(const uint16_t* src, int srcWidth, int srcHeight, int srcStride, int sx, int sy,
                int w, int h, Rgb565Image& dst, int dx, int dy);
void CopyRect(const Rgb565Image& src, int sx, int sy, int w, int h, Rgb565Image& dst, int dx,
              int dy);

}  // namespace tolvik
