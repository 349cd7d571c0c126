#include "media/decoder_session.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace tolvik {

DecoderSession::~DecoderSession() { Close(); }

namespace {

AVCodecID CodecId(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::kH265:
      return AV_CODEC_ID_HEVC;
    case VideoCodec::kMjpeg:
      return AV_CODEC_ID_MJPEG;
    case VideoCodec::kH264:
      break;
  }
  return AV_CODEC_ID_H264;
}

}  // namespace

int DecoderSession::Open(VideoCodec codec, int threads, bool frameThreads) {
  Close();
  // The library's own console messages are of no use to the user.
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  gotPicture_ = 0;
  error_ = 0;
  unitsSent_ = 0;
  const AVCodec* decoder = avcodec_find_decoder(CodecId(codec));
  if (!decoder) return 0;
  context_ = avcodec_alloc_context3(decoder);
  picture_ = av_frame_alloc();
  incoming_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!context_ || !picture_ || !incoming_ || !packet_) {
    Close();
    return 0;
  }
  // Low delay and slice threads only: frame threads would hold pictures back
  // for several access units. Low delay still reorders as deep as the stream's
  // parameter sets declare (the reorder depth of their timing information),
  // and no deeper; for a stream that declares none the library raises the
  // depth when it meets pictures out of order. One thread: no helper threads
  // at all (a stream of one slice per picture gains nothing from them).
  // Frame threads (wanted where a run of units is decoded only to reach its
  // last picture) need the library's normal delay.
  if (frameThreads) {
    context_->thread_type = FF_THREAD_FRAME;
  } else {
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->thread_type = FF_THREAD_SLICE;
  }
  context_->thread_count = threads > 0 ? threads : 0;
  if (avcodec_open2(context_, decoder, nullptr) < 0) {
    Close();
    return 0;
  }
  return 1;
}

int DecoderSession::Send(const uint8_t* data, int length, int64_t unitNumber, bool keepPicture,
                         AVBufferRef* padded) {
  if (!context_) return -1;
  // A unit in a padded buffer of its own is read in place: the library keeps
  // a reference to that buffer for as long as it needs the bytes.
  if (padded) packet_->buf = av_buffer_ref(padded);
  if (packet_->buf) {
    packet_->data = const_cast<uint8_t*>(data);
  } else if (!packetPool_ || length > packetPoolSize_) {
    // Pooled buffers of whole 64 KiB; a larger unit starts a larger pool (the
    // old one goes once the library has let go of its buffers).
    av_buffer_pool_uninit(&packetPool_);
    packetPoolSize_ = (length / 65536 + 1) * 65536;
    packetPool_ = av_buffer_pool_init(packetPoolSize_ + AV_INPUT_BUFFER_PADDING_SIZE, nullptr);
  }
  if (!packet_->buf) {
    AVBufferRef* buffer = packetPool_ ? av_buffer_pool_get(packetPool_) : nullptr;
    if (buffer) {
      std::memcpy(buffer->data, data, static_cast<size_t>(length));
      std::memset(buffer->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
      packet_->buf = buffer;
      packet_->data = buffer->data;
    } else {
      // Without a pooled buffer the library copies the unit itself.
      packet_->data = const_cast<uint8_t*>(data);
    }
    // Units only (the stored parameter sets a reopened decoder is primed
    // with are not a unit's bytes).
    if (keepPicture) copiedBytes_.fetch_add(static_cast<uint64_t>(length));
  }
  packet_->size = length;
  packet_->pts = unitNumber;
  const int sent = avcodec_send_packet(context_, packet_);
  av_packet_unref(packet_);
  // Collect every picture the decoder has ready and keep the newest, also
  // after an error: a frame-threaded decoder reports an earlier unit's error
  // and still holds pictures, which would otherwise block the next unit.
  for (;;) {
    const int result = avcodec_receive_frame(context_, incoming_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
    if (result < 0) return result;
    if (keepPicture) {
      av_frame_unref(picture_);
      av_frame_move_ref(picture_, incoming_);
      gotPicture_ = 1;
    } else {
      av_frame_unref(incoming_);
    }
  }
  return sent < 0 && sent != AVERROR(EAGAIN) ? sent : 0;
}

int DecoderSession::DecodeFrame(const uint8_t* data, int length, AVBufferRef* padded) {
  gotPicture_ = 0;
  error_ = 0;
  if (!context_ || !data || length <= 0) return 0;
  error_ = Send(data, length, ++unitsSent_, true, padded);
  if (error_ < 0) gotPicture_ = 0;
  return gotPicture_;
}

void DecoderSession::Prime(const uint8_t* data, int length) {
  if (!context_ || !data || length <= 0) return;
  Send(data, length, AV_NOPTS_VALUE, false, nullptr);
}

int DecoderSession::Drain() {
  gotPicture_ = 0;
  error_ = 0;
  if (!context_) return 0;
  avcodec_send_packet(context_, nullptr);
  while (avcodec_receive_frame(context_, incoming_) >= 0) {
    if (incoming_->pts == unitsSent_) {
      av_frame_unref(picture_);
      av_frame_move_ref(picture_, incoming_);
    } else {
      av_frame_unref(incoming_);
    }
  }
  avcodec_flush_buffers(context_);
  gotPicture_ = picture_->buf[0] && picture_->pts == unitsSent_ ? 1 : 0;
  return gotPicture_;
}

int DecoderSession::PictureUnitsBack() const {
  if (!gotPicture_ || !picture_ || picture_->pts == AV_NOPTS_VALUE) return 0;
  const int64_t back = unitsSent_ - picture_->pts;
  return back > 0 && back < 64 ? static_cast<int>(back) : 0;
}

bool DecoderSession::PictureDamaged() const {
  if (!gotPicture_ || !picture_) return false;
  return (picture_->flags & AV_FRAME_FLAG_CORRUPT) != 0 || picture_->decode_error_flags != 0;
}

YuvPicture DecoderSession::Picture() const {
  YuvPicture picture;
  if (!gotPicture_ || !picture_) return picture;
  picture.width = picture_->width;
  picture.height = picture_->height;
  const int format = picture_->format;
  if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) return picture;
  if (picture_->linesize[1] != picture_->linesize[2]) return picture;
  picture.y = picture_->data[0];
  picture.u = picture_->data[1];
  picture.v = picture_->data[2];
  picture.yStride = picture_->linesize[0];
  picture.uvStride = picture_->linesize[1];
  return picture;
}

bool DecoderSession::RefPicture(AVFrame* into) const {
  if (!into) return false;
  av_frame_unref(into);
  return gotPicture_ && picture_ && av_frame_ref(into, picture_) >= 0;
}

bool DecoderSession::CanConvert() const {
  return gotPicture_ && picture_ && picture_->width > 0 && picture_->height > 0 &&
         sws_isSupportedInput(static_cast<AVPixelFormat>(picture_->format)) > 0;
}

bool DecoderSession::ConvertToRgb565(uint16_t* out, int outStride) {
  if (!out || !CanConvert()) return false;
  const int width = picture_->width, height = picture_->height;
  if (!scaler_ || scalerFormat_ != picture_->format || scalerWidth_ != width ||
      scalerHeight_ != height) {
    if (scaler_) sws_freeContext(scaler_);
    // Same size in and out: a pure format conversion.
    scaler_ = sws_getContext(width, height, static_cast<AVPixelFormat>(picture_->format), width,
                             height, AV_PIX_FMT_RGB565, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                             nullptr, nullptr);
    if (!scaler_) return false;
    // The colour rule of the 4:2:0 table converter (BT.601 over full-range
    // levels), so that a stream looks the same whatever its picture format.
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(scaler_, bt601, 1, bt601, 1, 0, 1 << 16, 1 << 16);
    scalerFormat_ = picture_->format;
    scalerWidth_ = width;
    scalerHeight_ = height;
  }
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
  int strides[4] = {outStride, 0, 0, 0};
  return sws_scale(scaler_, picture_->data, picture_->linesize, 0, height, planes, strides) ==
         height;
}

int DecoderSession::Width() const { return gotPicture_ && picture_ ? picture_->width : 0; }
int DecoderSession::Height() const { return gotPicture_ && picture_ ? picture_->height : 0; }
int DecoderSession::PixelFormat() const { return gotPicture_ && picture_ ? picture_->format : -1; }

int DecoderSession::Close() {
  gotPicture_ = 0;
  if (context_) avcodec_free_context(&context_);
  if (picture_) av_frame_free(&picture_);
  if (incoming_) av_frame_free(&incoming_);
  if (packet_) av_packet_free(&packet_);
  av_buffer_pool_uninit(&packetPool_);
  packetPoolSize_ = 0;
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  return 1;
}

}  // namespace tolvik
