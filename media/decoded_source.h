// A decoded picture shown without converting it first: a reference to the
// decoder's own buffers (no copy), whose RGB565 rows at the size it is shown
// at are made only when a reader asks for them, with the same converter and
// scaler, so the same pixels, as the picture built whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/fused_picture.h"
#include "media/rgb565_scaler.h"
#include "media/video_decoder.h"
#include "media/yuv_picture.h"
#include "platform/window_surface.h"

struct AVFrame;

namespace tolvik {

class DecodedPictureSource final : public PictureSource {
 public:
  DecodedPictureSource();
  ~DecodedPictureSource() override;
  DecodedPictureSource(const DecodedPictureSource&) = delete;
  DecodedPictureSource& operator=(const DecodedPictureSource&) = delete;

  // Whether the decoder's current picture can be shown this way (8-bit
  // 4:2:0 of even size, which the fused path makes exactly).
  static bool CanTake(const CVideoDecoder& decoder);
  // Lets go of the previous picture and takes the decoder's current one, to
  // be shown at width x height (unturned). False, showing black, when there
  // is none.
  bool Take(const CVideoDecoder& decoder, int width, int height);
  // Lets go of the picture (and the decoder's buffers it shares).
  void Clear();

  // The planes taken (invalid when none).
  const YuvPicture& Picture() const { return picture_; }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void ReadRows(int top, int count, uint16_t* out, int stride) const override;
  // At the picture's own size, on a processor with the vector kernel: the
  // 32-bit pixels straight from the planes.
  bool ReadWideRows(int top, int count, uint32_t* out, std::ptrdiff_t stride) const override;

 private:
  AVFrame* frame_ = nullptr;
  YuvPicture picture_;  // points into frame_'s buffers
  ScalePlan plan_;
  int width_ = 0;
  int height_ = 0;
  // The row after the last band read of this picture: a band starting there
  // goes on with the source rows the last one converted.
  mutable int nextRow_ = -1;
  mutable ResampleCarry carry_;
};

}  // namespace tolvik
