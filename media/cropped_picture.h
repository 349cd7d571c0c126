// A part of a decoded picture converted and scaled in one pass straight to
// the size it is shown at: each output pixel is the source pixel nearest to
// its centre, converted as the whole-picture converter converts it (so the
// result is the whole picture's conversion, cropped and scaled by nearest
// pixel). Only the source pixels shown are converted, each once per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/yuv_picture.h"

namespace tolvik {

// The part of a picture shown, in fractions of the picture (0..1 on both
// axes); the default is the whole picture.
struct PictureCrop {
  double x = 0;
  double y = 0;
  double width = 1;
  double height = 1;
  bool Whole() const { return x == 0 && y == 0 && width == 1 && height == 1; }
  bool operator==(const PictureCrop&) const = default;
};

// The source pixel (column or row) nearest to the centre of each of `count`
// output pixels spread over [from, from + span) source pixels, kept within
// [low, high].
std::vector<int> NearestPixelMap(int count, double from, double span, int low, int high);

// Fills `width` x `height` 32-bit pixels (0xFFRRGGBB, each WidenRgb565 of the
// converter's RGB565 pixel), rows `stride` pixels apart, with `crop` of an
// even-sized 4:2:0 `picture` (CanResampleYuv).
void ConvertCropRgb32(const YuvPicture& picture, const PictureCrop& crop, uint32_t* out,
                      std::ptrdiff_t stride, int width, int height);

}  // namespace tolvik
