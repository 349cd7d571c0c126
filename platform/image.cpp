#include "platform/image.h"

#include <algorithm>
#include <cstring>

namespace tolvik {

void CopyPixels(const uint16_t* src, int srcWidth, int srcHeight, int srcStride, int sx, int sy,
                int w, int h, Rgb565Image& dst, int dx, int dy) {
  // Clip against the source.
  if (sx < 0) {
    w += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  w = std::min(w, srcWidth - sx);
  h = std::min(h, srcHeight - sy);
  // Clip against the destination.
  if (dx < 0) {
    w += dx;
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    h += dy;
    sy -= dy;
    dy = 0;
  }
  w = std::min(w, dst.Width() - dx);
  h = std::min(h, dst.Height() - dy);
  if (w <= 0 || h <= 0 || !src) return;
  for (int row = 0; row < h; ++row) {
    std::memcpy(dst.Row(dy + row) + dx, src + static_cast<size_t>(sy + row) * srcStride + sx,
                static_cast<size_t>(w) * sizeof(uint16_t));
  }
}

void CopyRect(const Rgb565Image& src, int sx, int sy, int w, int h, Rgb565Image& dst, int dx,
              int dy) {
  CopyPixels(src.Data(), src.Width(), src.Height(), src.Stride(), sx, sy, w, h, dst, dx, dy);
}

}  // namespace tolvik
