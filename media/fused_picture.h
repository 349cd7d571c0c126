// Conversion and scaling in one pass: only the source pixels that the index
// maps touch are converted, and the result is bit-identical to converting the
// whole picture with the 16-bit converter and then scaling it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/rgb565_scaler.h"
#include "media/yuv_picture.h"

namespace tolvik {

// True when the fused path gives the same pixels as convert-then-scale: the
// picture has even width and height (the converter leaves an odd last row or
// column untouched).
bool CanResampleYuv(const YuvPicture& picture);

// One pixel as the fused path converts it: the lookup table's value, computed
// from small per-channel tables.
uint16_t ConvertPixelSplit(uint8_t y, uint8_t u, uint8_t v);

// Resamples the picture into dst (plan.DstWidth() x plan.DstHeight(), packed)
// through the converter's lookup table; plan must have been prepared for the
// picture's size. Destination rows lie dstStride pixels apart (0: packed).
// Without turning, only destination rows [firstRow, firstRow + rowCount) may
// be made (rowCount < 0: to the end), the first of them at dst: the same
// pixels as those rows of the whole picture. With `carry`, a call that goes
// on where the last one with this plan and carry stopped, on the same
// picture (bands made one after another), reuses the source rows that one
// converted; `resume` false starts afresh.
// Rows [top, top + count) of an even-width picture, converted at its own size
// straight into 32-bit pixels (ConvertRowPairRgb32; rows sharing chroma go
// together), `stride` pixels apart. Not fenced.
void ConvertPictureRowsRgb32(const YuvPicture& picture, int top, int count, uint32_t* out,
                             std::ptrdiff_t stride);

struct ResampleCarry {
  std::vector<uint32_t> pending;  // a converted row waiting to be asked for
  int pendingRow = -1;
};
void ResampleYuvToRgb565(const ScalePlan& plan, const YuvPicture& picture, uint16_t* dst,
                         int dstStride = 0, int firstRow = 0, int rowCount = -1,
                         bool resume = false, ResampleCarry* carry = nullptr);

}  // namespace tolvik
