/*
 * Wraps a libavcodec H.264 encoder: Open tries each available encoder in turn, sets size, frame
 * rate, rate control and profile on a fresh context, and keeps the first one that opens together
 * with a reusable picture and packet. Encode copies a YuvImage into that picture, stamps it with a
 * running frame counter, sends it and drains whatever packets the encoder returns into
 * AccessUnits. It marks key units by their IDR NAL units and passes each unit through the
 * ParameterSetKeeper. Impl owns the libavcodec objects and frees them when the encoder goes away.
 */
#include "tools/device/h264_encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace tolvik::device {

namespace {

// Turns a negative libavcodec return code into its message text.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

struct H264Encoder::Impl {
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Presentation time of the next picture; it counts pictures sent, in units of the 1/fps time
  // base.
  int64_t pts = 0;
  ParameterSetKeeper keeper;

  // The av free calls take the address of each pointer and accept null ones, so an Impl left
  // half-built by a failed Open is released as well.
  ~Impl() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
  }
};

H264Encoder::H264Encoder(std::unique_ptr<Impl> impl, std::string name)
    : impl_(std::move(impl)), codec_name_(std::move(name)) {}

H264Encoder::~H264Encoder() = default;

std::unique_ptr<H264Encoder> H264Encoder::Open(const EncoderSettings& s, std::string* error) {
  std::vector<const AVCodec*> candidates;
  for (const char* name : {"libx264", "libopenh264"}) {
    if (const AVCodec* c = avcodec_find_encoder_by_name(name)) candidates.push_back(c);
  }
  if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_H264)) {
    // The default H.264 encoder may be one of the two named ones; the find check keeps it from
    // being tried twice.
    if (std::find(candidates.begin(), candidates.end(), c) == candidates.end())
      candidates.push_back(c);
  }
  if (candidates.empty()) {
    *error = "libavcodec has no H.264 encoder (libx264 or libopenh264 is needed)";
    return nullptr;
  }
  std::string failures;
  for (const AVCodec* codec : candidates) {
    auto impl = std::make_unique<Impl>();
    AVCodecContext* c = impl->context = avcodec_alloc_context3(codec);
    // A failed allocation ends the search and reports the failures collected so far.
    if (!c) break;
    c->width = s.width;
    c->height = s.height;
    // With a time base of 1/fps, pts steps of 1 are exactly one frame apart.
    c->time_base = AVRational{1, s.fps};
    c->framerate = AVRational{s.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = s.key_interval;
    c->keyint_min = s.key_interval;
    c->max_b_frames = s.b_frames;
    c->bit_rate = s.bitrate;
    c->rc_max_rate = s.bitrate;
    // The rate-control buffer bounds the size of a single frame.
    int64_t buffer_bits = s.bitrate;
    if (s.max_frame_bytes)
      buffer_bits = std::min<int64_t>(buffer_bits, static_cast<int64_t>(s.max_frame_bytes) * 8);
    c->rc_buffer_size = static_cast<int>(std::min<int64_t>(buffer_bits, INT32_MAX));
    if (s.cbr) c->rc_min_rate = s.bitrate;
    // Without B-frames the stream is Baseline, otherwise Main, and this choice drives both the
    // profile field and the libx264 options.
    const bool baseline = s.b_frames == 0;
    c->profile = baseline ? FF_PROFILE_H264_BASELINE : FF_PROFILE_H264_MAIN;
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    const std::string name = codec->name;
    if (name == "libx264") {
      // Baseline: the cheapest preset, so that one device serves 16 streams
      // at once on a small machine, with the deblocking filter that camera
      // streams have (and decoders pay for) turned back on. B-frames keep a
      // fuller preset (pyramids, more references).
      av_opt_set(c->priv_data, "preset", baseline ? "ultrafast" : "veryfast", 0);
      av_opt_set(c->priv_data, "tune", "zerolatency", 0);
      av_opt_set(c->priv_data, "profile", baseline ? "baseline" : "main", 0);
      // Makes a forced key picture an IDR, which Encode relies on to set the unit's key flag.
      av_opt_set(c->priv_data, "forced-idr", "1", 0);
      // scenecut=0 stops libx264 from adding key frames at scene changes, so they come only at the
      // interval or when forced; repeat-headers=1 writes SPS and PPS with every key frame.
      std::string params = "scenecut=0:repeat-headers=1";
      if (baseline) params += ":deblock=0,0";
      if (s.cbr) params += ":nal-hrd=cbr:force-cfr=1";
      av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
    } else if (name == "libopenh264") {
      av_opt_set(c->priv_data, "profile", "constrained_baseline", 0);
    }
    const int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
      // Failures accumulate as name: message, joined by semicolons, for the final error text.
      failures += std::string(failures.empty() ? "" : "; ") + name + ": " + AvError(rc);
      // The impl going out of scope frees this context before the next candidate is tried.
      continue;
    }
    impl->frame = av_frame_alloc();
    impl->packet = av_packet_alloc();
    if (!impl->frame || !impl->packet) {
      *error = "out of memory";
      // A memory failure stops the search instead of trying the next encoder.
      return nullptr;
    }
    impl->frame->format = AV_PIX_FMT_YUV420P;
    impl->frame->width = s.width;
    impl->frame->height = s.height;
    // Alignment 0 lets libavutil choose the line padding, so linesize may exceed the width; this
    // is why Encode copies row by row.
    if (av_frame_get_buffer(impl->frame, 0) < 0) {
      *error = "out of memory";
      return nullptr;
    }
    return std::unique_ptr<H264Encoder>(new H264Encoder(std::move(impl), name));
  }
  *error = "no H.264 encoder could be opened (" + failures + ")";
  return nullptr;
}

bool H264Encoder::Encode(const YuvImage& image, bool force_key, std::vector<AccessUnit>* out,
                         std::string* error) {
  Impl& m = *impl_;
  if (image.width != m.context->width || image.height != m.context->height) {
    *error = "picture size differs from the encoder's";
    return false;
  }
  // The encoder may still hold a reference to the previous picture's buffers; this makes them
  // private again, copying if needed, before they are overwritten.
  if (av_frame_make_writable(m.frame) < 0) {
    *error = "out of memory";
    return false;
  }
  // Source rows are packed w bytes apart, destination rows stride bytes apart.
  auto copy_plane = [](const std::vector<uint8_t>& src, int w, int h, uint8_t* dst, int stride) {
    for (int r = 0; r < h; ++r)
      std::memcpy(dst + static_cast<size_t>(r) * stride, src.data() + static_cast<size_t>(r) * w,
                  w);
  };
  copy_plane(image.y, image.width, image.height, m.frame->data[0], m.frame->linesize[0]);
  copy_plane(image.u, image.chroma_width(), image.chroma_height(), m.frame->data[1],
             m.frame->linesize[1]);
  copy_plane(image.v, image.chroma_width(), image.chroma_height(), m.frame->data[2],
             m.frame->linesize[2]);
  m.frame->pts = m.pts++;
  m.frame->pict_type = force_key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  int rc = avcodec_send_frame(m.context, m.frame);
  if (rc < 0) {
    *error = "encoder refused a picture: " + AvError(rc);
    return false;
  }
  // Drains every packet that is ready; this may be none for a picture, for example the first ones
  // when B-frames are on.
  while ((rc = avcodec_receive_packet(m.context, m.packet)) == 0) {
    AccessUnit unit;
    unit.data.assign(m.packet->data, m.packet->data + m.packet->size);
    for (const NalUnit& nal : FindNalUnits(unit.data.data(), unit.data.size())) {
      // A unit counts as key when any of its NAL units is an IDR slice.
      if (nal.type == kNalIdr) unit.key = true;
    }
    // The data is already copied into the unit, so the packet can be released for the next
    // receive.
    av_packet_unref(m.packet);
    m.keeper.Apply(&unit);
    out->push_back(std::move(unit));
  }
  // EAGAIN (the encoder needs another picture) and EOF end the drain normally; any other code is a
  // failure.
  if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
    *error = "encoder failed: " + AvError(rc);
    return false;
  }
  return true;
}

}  // namespace tolvik::device
