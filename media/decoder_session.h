// The layer over libavcodec's H.264 decoder (or H.265, or MJPEG): one decoder
// context fed with access units (Annex B, or whole JPEG pictures), with low
// delay and without frame threading, so that a stream without B-frames hands
// out every picture with the access unit that carries it. A stream with
// B-frames holds back as many pictures as its sequence parameter set's
// reorder depth says, and hands them out in display order; each picture tells
// how many units ago its own unit was decoded. Pictures that are not 8-bit
// 4:2:0 are converted to RGB565 through libswscale.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/yuv_picture.h"
#include "protocol/stream_types.h"

struct AVBufferPool;
struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace tolvik {

class DecoderSession {
 public:
  DecoderSession() = default;
  ~DecoderSession();
  DecoderSession(const DecoderSession&) = delete;
  DecoderSession& operator=(const DecoderSession&) = delete;

  // 1 on success, 0 when the decoder cannot be allocated or opened (nothing
  // is then held). threads: slice threads of the decoder, 0 for as many as
  // the processor has. frameThreads: threads decode successive pictures side
  // by side instead (pictures then come out several units late; Drain hands
  // out the last unit's).
  int Open(VideoCodec codec = VideoCodec::kH264, int threads = 0, bool frameThreads = false);
  bool IsOpen() const { return context_ != nullptr; }

  // Decodes one access unit; returns got picture (1 when a picture came out).
  // A library error is remembered in Failed() and yields no picture.
  // `padded`: the reference-counted buffer the unit lies in, with
  // AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes behind it; the library then
  // takes another reference to it instead of a copy of the unit.
  int DecodeFrame(const uint8_t* data, int length, AVBufferRef* padded = nullptr);
  // The same for callers that do not convert the picture.
  int DecodeOnly(const uint8_t* data, int length) { return DecodeFrame(data, length); }
  // Feeds data that carries no picture of its own (parameter sets).
  void Prime(const uint8_t* data, int length);
  // Ends the units sent so far: takes out the pictures the decoder still
  // holds and keeps the one of the last unit sent as the last picture
  // (GotPicture() then 1). The decoder is then empty, and takes a new run of
  // units that starts with a key frame.
  int Drain();

  int GotPicture() const { return gotPicture_; }
  // How many DecodeFrame calls before the last one delivered the unit of the
  // last picture: 0 without reordering (valid while GotPicture() is 1).
  int PictureUnitsBack() const;
  // The library's error code of the last decode (negative), or 0.
  int Failed() const { return error_; }
  // Whether the library marked the last picture damaged (concealed slices,
  // a missing reference, a broken bitstream); valid while GotPicture() is 1.
  bool PictureDamaged() const;
  // The last picture (valid while GotPicture() is 1 and until the next call).
  // Planes are null (the size is set) when the picture is not 8-bit 4:2:0.
  YuvPicture Picture() const;
  // Makes `into` another reference to the last picture's buffers (no copy:
  // the decoder's pool hands them out again only once every reference is
  // gone); false when there is no picture.
  bool RefPicture(AVFrame* into) const;
  // Whether ConvertToRgb565 can convert the last picture's format.
  bool CanConvert() const;
  // Converts the last picture of any format to RGB565 at its own size (out
  // holds width x height pixels, outStride in bytes); false when none or the
  // format is unknown to libswscale.
  bool ConvertToRgb565(uint16_t* out, int outStride);
  // Decoded size of the last picture.
  int Width() const;
  int Height() const;
  // The library's pixel format code of the last picture.
  int PixelFormat() const;
  // Unit bytes copied into the session's own buffers (units that came
  // without a padded buffer).
  uint64_t CopiedBytes() const { return copiedBytes_.load(); }

  // Releases the decoder, its picture and packet; always 1.
  int Close();

 private:
  int Send(const uint8_t* data, int length, int64_t unitNumber, bool keepPicture,
           AVBufferRef* padded);

  AVCodecContext* context_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* incoming_ = nullptr;
  AVPacket* packet_ = nullptr;
  // Buffers the units are handed to the library in, reused once the library
  // lets go of them (it keeps a reference to a pooled unit instead of
  // allocating a copy of every unit); each holds packetPoolSize_ bytes.
  AVBufferPool* packetPool_ = nullptr;
  int packetPoolSize_ = 0;
  SwsContext* scaler_ = nullptr;  // for pictures other than 8-bit 4:2:0
  int scalerFormat_ = -1;
  int scalerWidth_ = 0;
  int scalerHeight_ = 0;
  int gotPicture_ = 0;
  int error_ = 0;
  std::atomic<uint64_t> copiedBytes_{0};  // written on the decoding thread, read by anyone
  int64_t unitsSent_ = 0;  // DecodeFrame calls since Open; the number travels as the unit's pts
};

}  // namespace tolvik
