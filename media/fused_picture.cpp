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
      [&picture, lut](int row, const int* columns, int count, uint32_t* out) {
        const uint8_t* y = picture.y + static_cast<std::ptrdiff_t>(row) * picture.yStride;
        const std::ptrdiff_t chromaRow = static_cast<std::ptrdiff_t>(row >> 1) * picture.uvStride;
        const uint8_t* u = picture.u + chromaRow;
        const uint8_t* v = picture.v + chromaRow;
        // Neighbouring columns share their chroma sample, and with it the
        // table row.
        int chroma = -1;
        const uint16_t* table = lut;
        for (int k = 0; k < count; ++k) {
          const int column = columns[k];
          if ((column >> 1) != chroma) {
            chroma = column >> 1;
            table = lut + ((static_cast<uint32_t>(v[chroma] >> 2) << 12) |
                           (static_cast<uint32_t>(u[chroma] >> 2) << 6));
          }
          out[k] = SpreadRgb565(table[y[column] >> 2]);
        }
      },
      dst);
}

}  // namespace tolvik
