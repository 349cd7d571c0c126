/*
 * Converts a cropped region of a 4:2:0 YUV picture straight to 32-bit pixels at output size by
 * nearest-pixel sampling. NearestPixelMap works out in advance which source column and row each
 * output pixel takes. ConvertCropRgb32 then walks the rows, reusing the previous row or pixel
 * wherever the maps repeat a source index.
 */
#include "media/cropped_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/fused_picture.h"
#include "platform/image.h"

namespace tolvik {

std::vector<int> NearestPixelMap(int count, double from, double span, int low, int high) {
  std::vector<int> map(std::max(0, count));
  for (int i = 0; i < count; ++i) {
    // Each output pixel samples at its centre: count 4 with from 0 and span 2 hits 0.25, 0.75,
    // 1.25 and 1.75, giving 0, 0, 1, 1.
    const int at = static_cast<int>(std::floor(from + (i + 0.5) * span / count));
    map[i] = std::clamp(at, low, high);
  }
  return map;
}

void ConvertCropRgb32(const YuvPicture& picture, const PictureCrop& crop, uint32_t* out,
                      std::ptrdiff_t stride, int width, int height) {
  // Nothing is written for an invalid picture or an empty output size.
  if (!picture.IsValid() || width <= 0 || height <= 0) return;
  const std::vector<int> columns = NearestPixelMap(
      width, crop.x * picture.width, crop.width * picture.width, 0, picture.width - 1);
  const std::vector<int> rows = NearestPixelMap(
      height, crop.y * picture.height, crop.height * picture.height, 0, picture.height - 1);
  // Enlarged, most output rows repeat the one above and most pixels the one
  // to their left: each is converted once.
  for (int r = 0; r < height; ++r) {
    uint32_t* line = out + r * stride;
    if (r > 0 && rows[r] == rows[r - 1]) {
      std::memcpy(line, line - stride, static_cast<size_t>(width) * sizeof(uint32_t));
      continue;
    }
    const int row = rows[r];
    const uint8_t* y = picture.y + static_cast<std::ptrdiff_t>(row) * picture.yStride;
    // Chroma has half the resolution in both directions, so both row and column are halved.
    const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(row / 2) * picture.uvStride;
    const uint8_t* u = picture.u + chroma;
    const uint8_t* v = picture.v + chroma;
    int last = -1;
    uint32_t pixel = 0;
    for (int c = 0; c < width; ++c) {
      const int column = columns[c];
      if (column != last) {
        pixel = WidenRgb565(ConvertPixelSplit(y[column], u[column / 2], v[column / 2]));
        last = column;
      }
      line[c] = pixel;
    }
  }
}

}  // namespace tolvik
