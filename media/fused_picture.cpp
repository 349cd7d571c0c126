#include "media/fused_picture.h"

#include "media/pixel_sampling.h"
#include "media/yuv_converter.h"

namespace tolvik {

bool CanResampleYuv(const YuvPicture& picture) {
  return picture.IsValid() && picture.width >= 2 && picture.height >= 2 &&
         picture.width % 2 == 0 && picture.height % 2 == 0 && ConverterLut() != nullptr;
}

void ResampleYuvToRgb565(const ScalePlan& plan, const YuvPicture& picture, uint16_t* dst) {
  const uint16_t* lut = ConverterLut();
  if (!lut || !dst || !picture.IsValid() || plan.RowMap().empty() || plan.ColumnMap().empty()) {
    return;
  }
  const uint8_t* yPlane = picture.y;
  const uint8_t* uPlane = picture.u;
  const uint8_t* vPlane = picture.v;
  const std::ptrdiff_t yStride = picture.yStride;
  const std::ptrdiff_t uvStride = picture.uvStride;
  auto fetch = [=](int row, int column) -> uint16_t {
    const std::ptrdiff_t chroma = (row >> 1) * uvStride + (column >> 1);
    return lut[LutIndex(yPlane[row * yStride + column], uPlane[chroma], vPlane[chroma])];
  };
  ResampleWithMaps(plan.RowMap().data(), plan.ColumnMap().data(), plan.DstWidth(),
                   plan.DstHeight(), plan.Rotate(), fetch, dst);
}

}  // namespace tolvik
