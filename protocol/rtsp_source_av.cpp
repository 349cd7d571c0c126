// One RTSP attempt through libavformat (RtspClient::kLibav).
#include <algorithm>

#include "protocol/rtsp_address.h"
#include "protocol/rtsp_source.h"
#include "shell/diagnostic_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

namespace tolvik {

namespace {

// Ends a blocking libavformat call when the source stops or the call's
// deadline passes.
struct Deadline {
  const std::atomic<bool>* stopping = nullptr;
  int64_t until_us = 0;
  static int Check(void* opaque) {
    auto* d = static_cast<Deadline*>(opaque);
    return d->stopping->load() || av_gettime_relative() > d->until_us;
  }
};

// libavformat's network layer, held for one attempt.
struct NetworkHold {
  NetworkHold() { avformat_network_init(); }
  ~NetworkHold() { avformat_network_deinit(); }
  NetworkHold(const NetworkHold&) = delete;
  NetworkHold& operator=(const NetworkHold&) = delete;
};

struct InputClose {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The codecs the player decodes, as the stream description names them.
bool Playable(AVCodecID codec, VideoCodec* out) {
  switch (codec) {
    case AV_CODEC_ID_H264:
      *out = VideoCodec::kH264;
      return true;
    case AV_CODEC_ID_HEVC:
      *out = VideoCodec::kH265;
      return true;
    case AV_CODEC_ID_MJPEG:
      *out = VideoCodec::kMjpeg;
      return true;
    default:
      return false;
  }
}

uint16_t RoundUp16(int v) { return static_cast<uint16_t>(std::clamp((v + 15) / 16 * 16, 0, 4096)); }

}  // namespace

StreamFailure RtspSource::PlayOnceLibav(const StreamTarget& target, std::string* detail) {
  const std::string& address = target.address;
  const NetworkHold network;
  const std::string shown = MaskAddressPassword(address);
  const int64_t timeout_us = int64_t{options_.timeout_ms} * 1000;
  Deadline deadline{&stopping_, av_gettime_relative() + timeout_us};
  bitRate_.Reset();

  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) {
    *detail = "out of memory";
    return StreamFailure::kLost;
  }
  raw->interrupt_callback = {&Deadline::Check, &deadline};
  // No stream analysis: the SDP names the codec, the key frame carries the
  // parameter sets.
  raw->probesize = 32;
  raw->max_analyze_duration = 0;
  raw->fps_probe_size = 0;
  AVDictionary* settings = nullptr;
  av_dict_set(&settings, "rtsp_transport", options_.udp ? "udp" : "tcp", 0);
  av_dict_set(&settings, "timeout", std::to_string(timeout_us).c_str(), 0);
  const int opened = avformat_open_input(&raw, address.c_str(), nullptr, &settings);
  av_dict_free(&settings);
  if (opened < 0) {  // raw is freed
    *detail = shown + ": " + ErrorText(opened);
    if (opened == AVERROR_HTTP_UNAUTHORIZED || opened == AVERROR_HTTP_FORBIDDEN)
      return StreamFailure::kRefused;
    return StreamFailure::kUnreachable;
  }
  std::unique_ptr<AVFormatContext, InputClose> input(raw);
  if (target.playing) target.playing();

  int video = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      video = static_cast<int>(i);
      break;
    }
  }
  if (video < 0) {
    *detail = shown + ": no video stream";
    return StreamFailure::kUnsupported;
  }
  const AVStream* stream = input->streams[video];
  const AVCodecParameters* codec = stream->codecpar;
  SystemPacket description;
  if (!Playable(codec->codec_id, &description.codec)) {
    *detail = shown + ": codec " + avcodec_get_name(codec->codec_id) + " is not played";
    return StreamFailure::kUnsupported;
  }
  description.streamMode = 1;
  description.live = true;
  const AVRational rate =
      stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
  const int fps = rate.den ? rate.num / rate.den : 0;
  description.frameRate = static_cast<int8_t>(fps > 0 && fps <= 100 ? fps : 25);
  description.width = RoundUp16(codec->width);
  description.height = RoundUp16(codec->height);
  sink_.PushDescription(description);
  GetLog().LogWrite(kLogMessage, "RTSP: opened " + shown);

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  // Every JPEG stands alone; the other codecs start at a key frame.
  bool keyed = description.codec == VideoCodec::kMjpeg;
  int64_t first_pts = AV_NOPTS_VALUE;
  while (!stopping_.load()) {
    deadline.until_us = av_gettime_relative() + timeout_us;
    const int got = av_read_frame(input.get(), packet.get());
    if (got < 0) {
      bitRate_.Reset();
      *detail = shown + ": " +
                (got == AVERROR_EXIT ? "no data for " + std::to_string(options_.timeout_ms) + " ms"
                                     : ErrorText(got));
      return stopping_.load() ? StreamFailure::kNone : StreamFailure::kLost;
    }
    bitRate_.Add(static_cast<size_t>(std::max(0, packet->size)), av_gettime_relative() / 1000);
    if (packet->stream_index == video && packet->size > 0) {
      keyed = keyed || (packet->flags & AV_PKT_FLAG_KEY);
      if (keyed) {
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (first_pts == AV_NOPTS_VALUE) first_pts = pts;
        const int64_t ms = pts == AV_NOPTS_VALUE ? 0
                                                 : av_rescale_q(pts - first_pts, stream->time_base,
                                                                AVRational{1, 1000});
        HandOn(StreamPacket{packet->data, packet->size, static_cast<uint32_t>(ms)});
      }
    }
    av_packet_unref(packet.get());
  }
  return StreamFailure::kNone;
}

}  // namespace tolvik
