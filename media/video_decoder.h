// The decoder of one stream (H.264 unless told otherwise): opens lazily,
// converts each decoded picture to RGB565 (8-bit 4:2:0 through the table
// converter, any other format through libswscale), counts the changes of the
// picture size, and closes itself (to reopen on the next frame) whenever the
// library fails. A unit without a
// picture is normal (parameter sets alone, a picture the decoder holds back to
// reorder B-frames, missing references) and keeps the decoder open: closing
// would throw the held pictures and references away.
#pragma once

#include <cstdint>

#include "media/annexb.h"
#include "media/decoder_session.h"
#include "media/yuv_converter.h"
#include "media/yuv_picture.h"
#include "platform/image.h"

namespace tolvik {

// Pictures above this many pixels are decoded but not converted.
constexpr int kMaxPicturePixels = 4096 * 2304;

class CVideoDecoder {
 public:
  CVideoDecoder() = default;
  virtual ~CVideoDecoder();
  CVideoDecoder(const CVideoDecoder&) = delete;
  CVideoDecoder& operator=(const CVideoDecoder&) = delete;

  // Decodes one access unit. With an output picture, a decoded picture is
  // converted into it (the output grows to the decoded size); without one the
  // unit is only decoded. 1 after every normal call, 0 when the decoder failed
  // (it is then closed and reopens on the next call).
  virtual int Decode(const uint8_t* data, Rgb565Image* output, int length);

  // The codec of the units to come; a change closes the decoder and forgets
  // the previous stream's parameter sets.
  void SetCodec(VideoCodec codec);
  VideoCodec Codec() const { return codec_; }
  // Slice threads of the decoder from its next opening on (0: as many as the
  // processor has).
  void SetThreads(int threads) { threads_ = threads < 0 ? 0 : threads; }
  int Threads() const { return threads_; }
  // Frame threads instead of slice threads from the next opening on: for a
  // decoder fed runs of units of which only the last picture is wanted
  // (DecodeOnly each unit, then DrainPicture).
  void SetFrameThreads(bool frameThreads) { frameThreads_ = frameThreads; }

  // Like Decode with an output, but leaves the conversion to the caller: after
  // a 1, HasPicture() tells whether there is a convertible picture. Picture()
  // gives its size, and its planes when it is 8-bit 4:2:0 (else they are null
  // and only ConvertPicture reads it).
  // `padded`: the buffer the bytes lie in, with the decoder's input padding
  // zeroed behind them; the decoder then reads them in place instead of
  // copying them (null: it copies).
  int DecodePicture(const uint8_t* data, int length, AVBufferRef* padded = nullptr);
  // Decodes without taking a picture out (a unit decoded only to follow the
  // stream); 1, or 0 when the decoder failed.
  int DecodeOnly(const uint8_t* data, int length, AVBufferRef* padded = nullptr);
  // Ends a run of units: the picture of the last unit decoded becomes the
  // current one (as after DecodePicture), and the decoder then wants a key
  // frame. 1, or 0 when the decoder is not open.
  int DrainPicture();
  // Unit bytes the decoder copied because they came without a padded buffer.
  uint64_t CopiedBytes() const { return session_.CopiedBytes(); }
  bool HasPicture() const { return hasPicture_; }
  // Whether the decoder marked the picture of the last unit decoded (also
  // by DecodeOnly) damaged: concealed, missing a reference, broken.
  bool PictureDamaged() const { return opened_ && session_.PictureDamaged(); }
  const YuvPicture& Picture() const { return picture_; }
  // How many units before the last one carried the current picture: 0 for a
  // stream without B-frames, up to the reorder depth for one with them.
  int PictureUnitsBack() const { return hasPicture_ ? pictureUnitsBack_ : 0; }
  // Makes `frame` a reference to the current 8-bit 4:2:0 picture's buffers,
  // which Picture() points into, so that it outlives the next decode without
  // a copy; false when there is no such picture.
  bool RefPicture(AVFrame* frame) const {
    return hasPicture_ && !otherFormat_ && picture_.IsValid() && session_.RefPicture(frame);
  }
  // Converts the current picture into output (grown to its size); false when
  // there is none or it is too large.
  bool ConvertPicture(Rgb565Image& output);

  // Frees the converter tables and the decoder; the next Decode reopens.
  void Close();
  // Close, and forget the parameter sets of the previous stream as well.
  void CloseForNewStream();
  bool IsOpen() const { return opened_; }

  // The size of the last picture decoded (0 x 0 before the first one of a
  // stream; kept across closes), and a count that moves whenever the decoder opens or that
  // size changes, so a caller can tell when to look at the geometry again.
  int PictureWidth() const { return pictureWidth_; }
  int PictureHeight() const { return pictureHeight_; }
  uint32_t GeometryChanges() const { return geometryChanges_; }

 private:
  int DecodeStep(const uint8_t* data, int length, bool decodeOnly, AVBufferRef* padded);
  // Makes the session's last picture the current one, when it can be shown.
  void TakePicture();
  void CheckPictureSize(int width, int height);
  void Fail();

  VideoCodec codec_ = VideoCodec::kH264;
  int threads_ = 0;
  bool frameThreads_ = false;
  YuvConverter converter_ = nullptr;
  DecoderSession session_;
  ParameterSetStore parameterSets_;
  bool opened_ = false;
  bool hasPicture_ = false;
  bool otherFormat_ = false;  // the picture is converted through libswscale
  YuvPicture picture_;
  int pictureUnitsBack_ = 0;
  int refusedWidth_ = 0;
  int refusedHeight_ = 0;
  int refusedFormat_ = -1;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  uint32_t geometryChanges_ = 0;
};

}  // namespace tolvik
