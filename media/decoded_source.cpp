/*
 * Shows a decoded picture without copying it: Take checks the decoder's current picture, makes
 * frame_ another reference to its buffers and plans the scaling from the decoded size to the shown
 * size; the read methods then convert only the bands a reader asks for. ReadRows resamples into
 * RGB565 at the shown size, going on from the previous band when the new one starts where that one
 * stopped. ReadWideRows converts straight to 32-bit pixels, but only at the picture's own size.
 * Clear, or a failed Take, drops the reference, after which ReadRows writes black.
 */
#include "media/decoded_source.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/frame.h>
}

#include "media/fused_picture.h"
#include "media/yuv_rows.h"

namespace tolvik {

DecodedPictureSource::DecodedPictureSource() : frame_(av_frame_alloc()) {}

DecodedPictureSource::~DecodedPictureSource() { av_frame_free(&frame_); }

bool DecodedPictureSource::CanTake(const CVideoDecoder& decoder) {
  return decoder.HasPicture() && CanResampleYuv(decoder.Picture());
}

bool DecodedPictureSource::Take(const CVideoDecoder& decoder, int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  picture_ = YuvPicture();
  nextRow_ = -1;
  // On any failure frame_ is unreferenced, so the decoder's buffers are not held, and picture_
  // stays invalid, so ReadRows fills the band with zeros.
  if (!frame_ || !CanTake(decoder) || width_ == 0 || height_ == 0 || !decoder.RefPicture(frame_)) {
    if (frame_) av_frame_unref(frame_);
    return false;
  }
  // The reference shares the decoder's buffers: the same planes.
  picture_ = decoder.Picture();
  plan_.Prepare(picture_.width, picture_.height, width_, height_, false);
  return true;
}

void DecodedPictureSource::Clear() {
  width_ = height_ = 0;
  picture_ = YuvPicture();
  nextRow_ = -1;
  if (frame_) av_frame_unref(frame_);
}

void DecodedPictureSource::ReadRows(int top, int count, uint16_t* out, int stride) const {
  // The band is clamped to the shown height: with height 480, top 470 and count 20, only 10 rows
  // are written.
  top = std::max(0, top);
  count = std::min(count, height_ - top);
  if (!out || count <= 0) return;
  if (!picture_.IsValid()) {
    for (int row = 0; row < count; ++row) {
      std::fill(out + static_cast<std::ptrdiff_t>(row) * stride,
                out + static_cast<std::ptrdiff_t>(row) * stride + width_, uint16_t{0});
    }
    return;
  }
  // Continuing is allowed only for the band right after the last one; Take and Clear set nextRow_
  // to -1, so a new picture never picks up another picture's carry.
  ResampleYuvToRgb565(plan_, picture_, out, stride, top, count, top == nextRow_, &carry_);
  nextRow_ = top + count;
}

bool DecodedPictureSource::ReadWideRows(int top, int count, uint32_t* out,
                                        std::ptrdiff_t stride) const {
  if (!out || top < 0 || count <= 0 || top + count > height_ || !picture_.IsValid() ||
      picture_.width != width_ || picture_.height != height_ || !HasVectorRgb32Rows()) {
    return false;
  }
  ConvertPictureRowsRgb32(picture_, top, count, out, stride);  // the width is even (CanTake)
  nextRow_ = -1;  // no RGB565 band to go on from
#if defined(__SSE2__)
  _mm_sfence();  // the streamed rows reach memory before another thread reads them
#endif
  return true;
}

}  // namespace tolvik
