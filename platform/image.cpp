/*
 * Clips and copies rectangular blocks of RGB565 pixels. ClipRun trims one axis so that both the
 * source and destination ranges stay inside their pictures, ClipCopyBlock applies it to x and then
 * y, and CopyPixels copies the surviving rows with memcpy.
 */
#include "platform/image.h"

#include <algorithm>
#include <cstring>

namespace tolvik {

namespace {

// One axis of a block: a run of n from s in the source to d in the destination.
void ClipRun(int64_t& s, int64_t& n, int64_t& d, int64_t srcSize, int64_t dstSize) {
  // Example: s=-3, n=10, d=2, srcSize 20, dstSize 8 gives n=7, d=5, s=0, then n=min(7,20)=7, then
  // n=min(7,8-5)=3. n may end zero or negative, and the caller rejects that.
  if (s < 0) {
    n += s;
    d -= s;
    s = 0;
  }
  n = std::min(n, srcSize - s);
  if (d < 0) {
    n += d;
    s -= d;
    d = 0;
  }
  n = std::min(n, dstSize - d);
}

}  // namespace

bool ClipCopyBlock(CopyBlock& block, int64_t srcWidth, int64_t srcHeight, int64_t dstWidth,
                   int64_t dstHeight) {
  ClipRun(block.sx, block.w, block.dx, srcWidth, dstWidth);
  ClipRun(block.sy, block.h, block.dy, srcHeight, dstHeight);
  // A block left empty on either axis copies nothing, even if the other axis still has a positive
  // length.
  return block.w > 0 && block.h > 0;
}

void CopyPixels(const uint16_t* src, int srcWidth, int srcHeight, int srcStride, int sx, int sy,
                int w, int h, Rgb565Image& dst, int dx, int dy) {
  CopyBlock block{sx, sy, w, h, dx, dy};
  if (!src || !ClipCopyBlock(block, srcWidth, srcHeight, dst.Width(), dst.Height())) return;
  for (int64_t row = 0; row < block.h; ++row) {
    // srcStride counts pixels, so the offset is applied to a uint16_t pointer; dst rows are
    // packed.
    std::memcpy(dst.Row(static_cast<int>(block.dy + row)) + block.dx,
                src + static_cast<size_t>(block.sy + row) * srcStride + block.sx,
                static_cast<size_t>(block.w) * sizeof(uint16_t));
  }
}

void CopyRect(const Rgb565Image& src, int sx, int sy, int w, int h, Rgb565Image& dst, int dx,
              int dy) {
  CopyPixels(src.Data(), src.Width(), src.Height(), src.Stride(), sx, sy, w, h, dst, dx, dy);
}

}  // namespace tolvik
