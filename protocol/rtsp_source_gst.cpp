// One RTSP attempt through GStreamer (RtspClient::kGStreamer): rtspsrc (RTSP
// over TCP or UDP, rtsps://, digest and basic authentication, its jitter
// buffer putting UDP packets back in order), the codec's depayloader and
// parser, and an appsink. The attempt's own thread takes each access unit
// from the appsink as soon as the depayloader has it, that is when its last
// packet (the RTP marker bit) arrived, and pushes it into the stream sink, so
// the sink sees one thread as with every source. A probe before the
// depayloader counts sequence gaps: packets the network lost, or that came
// too late for the jitter buffer.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/rtsp/gstrtsptransport.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

#include "protocol/rtsp_address.h"
#include "protocol/rtsp_source.h"
#include "shell/diagnostic_log.h"

namespace tolvik {

namespace {

// How long the jitter buffer waits for a missing UDP packet before it counts
// it lost. Packets in order pass at once; only a gap waits. Above the 50 ms a
// packet may come late on a busy network (reordered within 20 ms, jitter up
// to 30 ms), with room for a loaded machine.
constexpr guint kJitterLatencyMs = 80;
// Losses are told to the stream's target (an ONVIF camera asked for a key
// frame) at most this often.
constexpr int64_t kLossToldEveryMs = 1000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint16_t RoundUp16(int v) { return static_cast<uint16_t>(std::clamp((v + 15) / 16 * 16, 0, 4096)); }

// The elements after rtspsrc for an RTP encoding name, or null when the
// player does not decode it. Parsers put the parameter sets in front of every
// key frame and give whole access units as Annex B.
const char* ChainFor(const std::string& encoding, VideoCodec* codec) {
  if (encoding == "H264") {
    *codec = VideoCodec::kH264;
    return "rtph264depay name=depay ! h264parse config-interval=-1 ! "
           "video/x-h264,stream-format=byte-stream,alignment=au ! "
           "appsink name=out sync=false";
  }
  if (encoding == "H265") {
    *codec = VideoCodec::kH265;
    return "rtph265depay name=depay ! h265parse config-interval=-1 ! "
           "video/x-h265,stream-format=byte-stream,alignment=au ! "
           "appsink name=out sync=false";
  }
  if (encoding == "JPEG") {
    *codec = VideoCodec::kMjpeg;
    return "rtpjpegdepay name=depay ! appsink name=out sync=false";
  }
  return nullptr;
}

std::string EncodingOf(const GstCaps* caps) {
  if (!caps || gst_caps_get_size(caps) == 0) return "";
  const gchar* name = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name");
  return name ? name : "";
}

bool IsVideo(const GstCaps* caps) {
  if (!caps || gst_caps_get_size(caps) == 0) return false;
  const gchar* media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
  return media && std::string(media) == "video";
}

// The parser puts an access unit delimiter in front of each unit; the unit
// is handed on from its first NAL after it, as the camera sent it.
size_t DelimiterLength(VideoCodec codec, const uint8_t* data, size_t size) {
  if (size < 5 || codec == VideoCodec::kMjpeg) return 0;
  const size_t header = data[2] == 1 ? 3 : 4;
  if (header >= size || data[header - 1] != 1) return 0;
  const int type = codec == VideoCodec::kH264 ? data[header] & 0x1F : (data[header] >> 1) & 0x3F;
  if (type != (codec == VideoCodec::kH264 ? 9 : 35)) return 0;
  for (size_t i = header + 1; i + 3 <= size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
      return i > header + 1 && data[i - 1] == 0 ? i - 1 : i;
  }
  return 0;
}

}  // namespace

// What GStreamer's threads and the attempt's thread share; lives on the
// attempt's stack until the pipeline is stopped (which ends those threads).
struct GstAttempt {
  std::atomic<int64_t>* lostTotal = nullptr;
  GstElement* pipeline = nullptr;

  std::mutex mutex;         // the fields up to `out`
  bool described = false;   // the server's stream description arrived
  std::string unsupported;  // a video encoding the player does not decode
  bool chosen = false;      // a video stream was set up
  VideoCodec codec = VideoCodec::kH264;
  int sdpFrameRate = 0;
  GstAppSink* out = nullptr;  // the video's appsink, once linked (a reference)

  // The attempt's thread only.
  bool descriptionPushed = false;
  bool keyed = false;
  bool lossToTell = false;  // a unit handed on after lost packets; source thread
  GstClockTime firstPts = GST_CLOCK_TIME_NONE;

  std::atomic<int> lastSeq{-1};  // written by the depayloader's streaming thread only
  std::atomic<int32_t> pendingLost{0};  // counted since the last unit reached the appsink
  // The losses of each unit as it reaches the appsink (its presentation
  // time and the packets lost before it), in order: the depayloader, the
  // parser and the appsink's input run on the thread that counts the gaps,
  // so a unit carries exactly the losses seen before it was complete.
  std::mutex unitLossMutex;
  std::deque<std::pair<GstClockTime, int32_t>> unitLosses;
  std::atomic<int64_t> lastActivityMs{0};

  ~GstAttempt() {
    if (out) gst_object_unref(out);
  }
  GstAppSink* Out() {
    std::lock_guard<std::mutex> hold(mutex);
    return out ? GST_APP_SINK(gst_object_ref(out)) : nullptr;
  }

  static gboolean OnSelectStream(GstElement*, guint, GstCaps* caps, gpointer data) {
    auto* self = static_cast<GstAttempt*>(data);
    std::lock_guard<std::mutex> hold(self->mutex);
    self->described = true;
    self->lastActivityMs.store(NowMs());
    if (!IsVideo(caps) || self->chosen) return FALSE;
    VideoCodec codec;
    const std::string encoding = EncodingOf(caps);
    if (!ChainFor(encoding, &codec)) {
      self->unsupported = encoding;
      return FALSE;
    }
    self->chosen = true;
    self->codec = codec;
    self->unsupported.clear();
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    if (const gchar* rate = gst_structure_get_string(s, "a-framerate"))
      self->sdpFrameRate = static_cast<int>(g_ascii_strtod(rate, nullptr) + 0.5);
    return TRUE;
  }

  static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* self = static_cast<GstAttempt*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    VideoCodec codec;
    const char* chain = IsVideo(caps) ? ChainFor(EncodingOf(caps), &codec) : nullptr;
    if (caps) gst_caps_unref(caps);
    if (!chain) return;
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(chain, TRUE, &error);
    if (!bin) {
      GetLog().LogWrite(kLogWarning, std::string("RTSP: cannot build the ") +
                                         (error ? error->message : "depayloader"));
      if (error) g_error_free(error);
      return;
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
    {
      std::lock_guard<std::mutex> hold(self->mutex);
      if (self->out) gst_object_unref(self->out);
      self->out = GST_APP_SINK(out);  // the reference goes to the attempt
    }
    GstPad* outSink = gst_element_get_static_pad(out, "sink");
    gst_pad_add_probe(outSink, GST_PAD_PROBE_TYPE_BUFFER, &GstAttempt::OnUnit, self, nullptr);
    gst_object_unref(outSink);
    GstElement* depay = gst_bin_get_by_name(GST_BIN(bin), "depay");
    GstPad* depaySink = gst_element_get_static_pad(depay, "sink");
    gst_pad_add_probe(
        depaySink,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                     GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        &GstAttempt::OnRtp, self, nullptr);
    gst_object_unref(depaySink);
    gst_object_unref(depay);
    gst_bin_add(GST_BIN(self->pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
      GetLog().LogWrite(kLogWarning, "RTSP: cannot link the video stream");
    gst_object_unref(sinkPad);
  }

  void CountRtp(GstBuffer* buffer) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) return;
    const int seq = gst_rtp_buffer_get_seq(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    CountSequence(seq);
    lastActivityMs.store(NowMs());
  }

  // The jitter buffer gave up waiting for a packet: counted now, before the
  // depayloader hands on the unit it was part of (it may do so at once).
  void CountLostEvent(GstEvent* event) {
    const GstStructure* s = gst_event_get_structure(event);
    guint seqnum = 0;
    if (!s || !gst_structure_has_name(s, "GstRTPPacketLost") ||
        !gst_structure_get_uint(s, "seqnum", &seqnum))
      return;
    // Counted as if it had arrived, and as lost.
    const int seq = static_cast<int>(seqnum & 0xFFFF);
    const int last = lastSeq.load();
    if (last >= 0 && ((seq - last) & 0xFFFF) == 0) return;  // counted already
    if (last >= 0 && ((seq - last) & 0xFFFF) >= 0x8000) return;  // an old one
    CountSequence(seq);
    pendingLost.fetch_add(1);
    lostTotal->fetch_add(1);
  }

  void CountSequence(int seq) {
    const int last = lastSeq.exchange(seq);
    if (last >= 0) {
      const int gap = (seq - last - 1) & 0xFFFF;
      // A jump of half the sequence space or more is a restart, not a loss.
      if (gap > 0 && gap < 0x8000) {
        pendingLost.fetch_add(gap);
        lostTotal->fetch_add(gap);
      }
    }
  }

  static GstPadProbeReturn OnUnit(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<GstAttempt*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const int32_t lost = self->pendingLost.exchange(0);
    std::lock_guard<std::mutex> hold(self->unitLossMutex);
    self->unitLosses.emplace_back(buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE, lost);
    return GST_PAD_PROBE_OK;
  }

  // The packets lost before the unit of presentation time `pts` was complete,
  // with those of units before it that were not handed on.
  int32_t TakeUnitLoss(GstClockTime pts) {
    std::lock_guard<std::mutex> hold(unitLossMutex);
    int32_t lost = 0;
    while (!unitLosses.empty()) {
      const auto [unitPts, unitLost] = unitLosses.front();
      unitLosses.pop_front();
      lost += unitLost;
      if (unitPts == pts) break;
    }
    return lost;
  }

  static GstPadProbeReturn OnRtp(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<GstAttempt*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
      GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
      if (event && GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM) self->CountLostEvent(event);
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
      self->CountRtp(GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
      GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
      for (guint i = 0; i < gst_buffer_list_length(list); ++i)
        self->CountRtp(gst_buffer_list_get(list, i));
    }
    return GST_PAD_PROBE_OK;
  }

  // The stream description from the first unit's caps.
  SystemPacket DescriptionOf(const GstCaps* caps) {
    SystemPacket description;
    description.streamMode = 1;
    description.live = true;
    int width = 0, height = 0, num = 0, den = 0;
    if (caps && gst_caps_get_size(caps) > 0) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      gst_structure_get_int(s, "width", &width);
      gst_structure_get_int(s, "height", &height);
      gst_structure_get_fraction(s, "framerate", &num, &den);
    }
    int fps = den > 0 ? (num + den / 2) / den : 0;
    {
      std::lock_guard<std::mutex> hold(mutex);
      description.codec = codec;
      if (fps <= 0) fps = sdpFrameRate;
    }
    description.frameRate = static_cast<int8_t>(fps > 0 && fps <= 100 ? fps : 25);
    description.width = RoundUp16(width);
    description.height = RoundUp16(height);
    return description;
  }

  size_t DelimiterOf(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> hold(mutex);
    return DelimiterLength(codec, data, size);
  }
};

void RtspSource::HandOnSample(GstAttempt& attempt, GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!buffer) return;
  if (!attempt.descriptionPushed) {
    const SystemPacket description = attempt.DescriptionOf(gst_sample_get_caps(sample));
    sink_.PushDescription(description);
    attempt.descriptionPushed = true;
    attempt.keyed = description.codec == VideoCodec::kMjpeg;  // every JPEG stands alone
  }
  attempt.keyed = attempt.keyed || !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  // Before the first key frame nothing is handed on, and what was lost
  // there does not reach the pictures after it.
  const int32_t lost = attempt.TakeUnitLoss(pts);
  GstMapInfo map;
  if (!attempt.keyed || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  bitRate_.Add(map.size, NowMs());
  if (attempt.firstPts == GST_CLOCK_TIME_NONE && pts != GST_CLOCK_TIME_NONE) attempt.firstPts = pts;
  const uint32_t ms =
      pts == GST_CLOCK_TIME_NONE || pts < attempt.firstPts
          ? 0
          : static_cast<uint32_t>((pts - attempt.firstPts + GST_MSECOND / 2) / GST_MSECOND);
  const size_t skip = attempt.DelimiterOf(map.data, map.size);
  StreamPacket packet{map.data + skip, static_cast<int32_t>(map.size - skip), ms};
  packet.lost = lost;
  if (packet.lost > 0) attempt.lossToTell = true;
  HandOn(packet);
  gst_buffer_unmap(buffer, &map);
}

StreamFailure RtspSource::PlayOnceGStreamer(const StreamTarget& target, std::string* detail) {
  const std::string& address = target.address;
  const std::string shown = MaskAddressPassword(address);
  if (!gst_init_check(nullptr, nullptr, nullptr)) {
    *detail = "GStreamer cannot start";
    return StreamFailure::kUnreachable;
  }
  bitRate_.Reset();
  GstAttempt attempt;
  attempt.lostTotal = &lost_packets_;
  attempt.lastActivityMs.store(NowMs());

  GstElement* src = gst_element_factory_make("rtspsrc", nullptr);
  if (!src) {
    *detail = "GStreamer's RTSP client (rtspsrc) is not installed";
    return StreamFailure::kUnsupported;
  }
  attempt.pipeline = gst_pipeline_new(nullptr);
  gst_bin_add(GST_BIN(attempt.pipeline), src);
  const AddressCredentials parts = SplitAddressCredentials(address);
  const guint64 timeout_us = static_cast<guint64>(options_.timeout_ms) * 1000;
  g_object_set(src, "location", parts.address.c_str(), "latency", kJitterLatencyMs,
               // Presentation times from the RTP time stamps alone.
               "buffer-mode", 0, "protocols",
               options_.udp ? GST_RTSP_LOWER_TRANS_UDP : GST_RTSP_LOWER_TRANS_TCP, "tcp-timeout",
               timeout_us, "timeout", timeout_us,
               // Cameras' certificates are their own: rtsps:// is taken as it comes.
               "tls-validation-flags", 0, nullptr);
  if (!parts.user.empty())
    g_object_set(src, "user-id", parts.user.c_str(), "user-pw", parts.password.c_str(), nullptr);
  g_signal_connect(src, "select-stream", G_CALLBACK(&GstAttempt::OnSelectStream), &attempt);
  g_signal_connect(src, "pad-added", G_CALLBACK(&GstAttempt::OnPadAdded), &attempt);

  StreamFailure failure = StreamFailure::kNone;
  GstBus* bus = gst_element_get_bus(attempt.pipeline);
  bool reported = false;
  if (gst_element_set_state(attempt.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    failure = StreamFailure::kUnreachable;
    *detail = shown + ": cannot start";
    reported = true;
  }
  bool opened = false;
  bool playingTold = false;
  int64_t lossToldMs = 0;
  while (!reported && !stopping_.load()) {
    // Waits for the next unit when the video is linked, else for the bus.
    GstMessage* message = nullptr;
    if (GstAppSink* out = attempt.Out()) {
      GstSample* sample = gst_app_sink_try_pull_sample(out, 20 * GST_MSECOND);
      if (sample) {
        HandOnSample(attempt, sample);
        gst_sample_unref(sample);
      }
      gst_object_unref(out);
      message = gst_bus_pop_filtered(
          bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    } else {
      message = gst_bus_timed_pop_filtered(
          bus, 20 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    }
    bool described, chosen;
    std::string unsupported;
    {
      std::lock_guard<std::mutex> hold(attempt.mutex);
      described = attempt.described;
      chosen = attempt.chosen;
      unsupported = chosen ? "" : attempt.unsupported;
    }
    if (!playingTold && attempt.lastSeq.load() >= 0) {
      // The first RTP packet came: the stream plays.
      playingTold = true;
      if (target.playing) target.playing();
    }
    if (attempt.lossToTell && target.lossSeen && NowMs() - lossToldMs >= kLossToldEveryMs) {
      attempt.lossToTell = false;
      lossToldMs = NowMs();
      target.lossSeen();
    }
    if (!opened && attempt.descriptionPushed) {
      opened = true;
      GetLog().LogWrite(kLogMessage, "RTSP: opened " + shown);
    }
    if (message) {
      reported = true;
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        failure = StreamFailure::kLost;
        *detail = shown + ": the stream ended";
      } else {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        *detail = shown + ": " + (error ? error->message : "error");
        if (error && error->domain == GST_RESOURCE_ERROR &&
            error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED) {
          failure = StreamFailure::kRefused;
        } else if (!unsupported.empty() || (described && !chosen)) {
          failure = StreamFailure::kUnsupported;
          *detail = shown + (unsupported.empty() ? ": no video stream"
                                                 : ": codec " + unsupported + " is not played");
        } else {
          failure = described ? StreamFailure::kLost : StreamFailure::kUnreachable;
        }
        if (error) g_error_free(error);
      }
      gst_message_unref(message);
      break;
    }
    if (NowMs() - attempt.lastActivityMs.load() > options_.timeout_ms) {
      reported = true;
      failure = described ? StreamFailure::kLost : StreamFailure::kUnreachable;
      *detail = shown + ": no data for " + std::to_string(options_.timeout_ms) + " ms";
    }
  }
  gst_object_unref(bus);
  // Ends the streaming threads (and sends TEARDOWN) before `attempt` goes.
  gst_element_set_state(attempt.pipeline, GST_STATE_NULL);
  gst_object_unref(attempt.pipeline);
  bitRate_.Reset();
  return stopping_.load() ? StreamFailure::kNone : failure;
}

}  // namespace tolvik
