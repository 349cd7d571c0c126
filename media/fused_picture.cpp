#include "media/fused_picture.h"

#include <cstddef>

#include "media/yuv_converter.h"

namespace tolvik {

bool CanResampleYuv(const YuvPicture& picture) {
  return picture.IsValid() && picture.width >= 2 && picture.height >= 2 &&
         picture.width % 2 == 0 && picture.height % 2 == 0 && ConverterLut() != nullptr;
}

void ResampleYuvToRgb565(const ScalePlan& plan, const YuvPicture& picture, uint16_t* dst) {
  const uint16_t* lut = ConverterLut();
  if (!lut || !dst || !picture.IsValid()) return;
  // Converts only the touched pixels of a touched row, exactly as the whole
  // picture converter would.
  plan.Run(
      [&picture, lut](int row, const int* columns, int count, uint16_t* out) {
        const uint8_t* y = picture.y + static_cast<std::ptrdiff_t>(row) * picture.yStride;
        const std::ptrdiff_t chromaRow = static_cast<std::ptrdiff_t>(row >> 1) * picture.uvStride;
        const uint8_t* u = picture.u + chromaRow;
        const uint8_t* v = picture.v + chromaRow;
        for (int k = 0; k < count; ++k) {
          const int column = columns[k];
          out[k] = lut[LutIndex(y[column], u[column >> 1], v[column >> 1])];
        }
      },
      dst);
}

}  // namespace tolvik
