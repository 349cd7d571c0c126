#include "tools/device/rtsp_server.h"

#include <gst/app/gstappsrc.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "tools/device/channel_page.h"
#include "tools/device/video_source.h"

namespace tolvik::device {

namespace {

// The pipeline an element belongs to (a new reference).
GstElement* TopOf(GstElement* element) {
  GstObject* top = GST_OBJECT(gst_object_ref(element));
  while (GstObject* parent = gst_object_get_parent(top)) {
    gst_object_unref(top);
    top = parent;
  }
  return GST_ELEMENT(top);
}

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// What a mount needs to build its stream; owned by the server's Impl.
struct Mount {
  RtspServer::Impl* server = nullptr;
  std::string path;
  int channel = 1;
  EncoderSettings encoder;
  int key_period = 50;  // frames between key frames
  // The stream's frames encoded once and looped (RtspSettings::loop_seconds);
  // null: encoded live per client.
  std::shared_ptr<const std::vector<AccessUnit>> loop;
};

// When the server started: a running encoder's key frames fall on whole
// multiples of the key-frame interval since then.
using SteadyClock = std::chrono::steady_clock;

// Encodes the test pattern of one client's stream at the frame rate and
// pushes each access unit into the pipeline's appsrc. A probe on the
// payloader's output prints each frame as its last packet leaves.
class Feeder {
 public:
  Feeder(GstAppSrc* src, const Mount& mount, const RtspSettings& settings,
         SteadyClock::time_point camera_start, LineSink* sink)
      : src_(GST_APP_SRC(gst_object_ref(src))),
        mount_(mount),
        stop_after_(settings.stop_after),
        verbose_(settings.verbose),
        running_(settings.running),
        on_unit_(settings.on_unit),
        camera_start_(camera_start),
        sink_(sink) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Feeder() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    gst_object_unref(src_);
  }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

  // The next frame is a key frame (any thread).
  void ForceKeyFrame() { force_key_.store(true); }
  const std::string& path() const { return mount_.path; }

  // Called on the streaming thread for every buffer the payloader sends.
  // False: the packet is not sent. A running encoder's stream does not
  // send its first frame: that key frame only lets the server describe the
  // stream (a camera's client joins between key frames).
  bool OnPacket(GstBuffer* buffer) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) return true;
    const bool marker = gst_rtp_buffer_get_marker(&rtp);
    const uint32_t stamp = gst_rtp_buffer_get_timestamp(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    Sent frame;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (pushed_.empty()) return true;
      frame = pushed_.front();
      if (marker) pushed_.pop_front();
    }
    const bool pass = !(running_ && frame.number == 0);
    if (marker && pass && verbose_) {
      sink_->Line("rtsp-frame path=" + mount_.path + " n=" + std::to_string(frame.number) +
                  " rtp=" + std::to_string(stamp) + " mono=" + std::to_string(MonotonicMs()) +
                  " bytes=" + std::to_string(frame.bytes) + " key=" + (frame.key ? "1" : "0"));
    }
    return pass;
  }

 private:
  struct Sent {
    int64_t number = 0;
    size_t bytes = 0;
    bool key = false;
  };

  void Run() {
    std::string error;
    std::unique_ptr<VideoSource> source =
        mount_.loop ? MakeFileSource(mount_.loop)
                    : MakePatternSource(PatternContent{ChannelPage{mount_.channel - 1, 1, 1}},
                                        mount_.encoder, &error);
    if (!source) {
      sink_->Line("rtsp-error path=" + mount_.path + " " + error);
      return;
    }
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::microseconds(1000000 / mount_.encoder.fps);
    const auto start = Clock::now();
    // The running camera encoder's frame number of this client's frame 0.
    const int64_t camera_frame = (start - camera_start_) / interval;
    bool stopped_stream = false;
    for (int64_t n = 0;; ++n) {
      {
        std::unique_lock<std::mutex> hold(mutex_);
        if (wake_.wait_until(hold, start + n * interval, [this] { return stopping_; })) return;
      }
      if (stop_after_ >= 0 && Clock::now() - start >= std::chrono::duration<double>(stop_after_)) {
        if (!stopped_stream) sink_->Line("fault rtsp-stop path=" + mount_.path);
        stopped_stream = true;
        continue;
      }
      bool key = force_key_.exchange(false);
      if (running_ && n > 0) key = key || (camera_frame + n) % mount_.key_period == 0;
      if (key) source->ForceKeyFrame();
      AccessUnit unit;
      if (!source->Next(&unit, &error)) {
        sink_->Line("rtsp-error path=" + mount_.path + " " + error);
        return;
      }
      if (unit.data.empty()) continue;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        pushed_.push_back(Sent{n, unit.data.size(), unit.key});
        // Frames the payloader never sends (before PLAY) must not pile up.
        while (pushed_.size() > 256) pushed_.pop_front();
      }
      if (on_unit_) on_unit_(mount_.path, n, unit.data);
      GstBuffer* buffer = gst_buffer_new_memdup(unit.data.data(), unit.data.size());
      GST_BUFFER_DURATION(buffer) = GST_SECOND / mount_.encoder.fps;
      GST_BUFFER_PTS(buffer) = NextTimeStamp();
      gst_app_src_push_buffer(src_, buffer);
    }
  }

  // The pipeline's running time now, as the frame's time stamp. Not the
  // appsrc's own do-timestamp: it now and then stamps the first frame of a
  // live preroll before the element has its base time, with the clock's
  // absolute time (minutes ahead), and the server's sinks then hold the
  // stream back for that long. The pipeline's base time is set before any
  // of its elements plays. While it does not play, the running time stands
  // where it paused (its start time): frames queued then leave at PLAY one
  // after the other, as they would have with do-timestamp. Stamps never go
  // back.
  GstClockTime NextTimeStamp() {
    GstElement* top = TopOf(GST_ELEMENT(src_));
    GstState state = GST_STATE_NULL;
    GST_OBJECT_LOCK(top);
    state = GST_STATE(top);
    GST_OBJECT_UNLOCK(top);
    GstClockTime stamp = gst_element_get_start_time(top);
    if (GstClock* clock = state == GST_STATE_PLAYING ? gst_element_get_clock(top) : nullptr) {
      const GstClockTime now = gst_clock_get_time(clock);
      const GstClockTime base = gst_element_get_base_time(top);
      if (now >= base) stamp = now - base;
      gst_object_unref(clock);
    }
    gst_object_unref(top);
    if (stamp == GST_CLOCK_TIME_NONE) stamp = 0;
    if (last_stamp_ != GST_CLOCK_TIME_NONE && stamp <= last_stamp_) stamp = last_stamp_ + GST_MSECOND;
    last_stamp_ = stamp;
    return stamp;
  }

  GstAppSrc* src_;
  GstClockTime last_stamp_ = GST_CLOCK_TIME_NONE;  // feeder thread only
  Mount mount_;
  double stop_after_;
  bool verbose_;
  bool running_;
  std::function<void(const std::string&, int64_t, const std::vector<uint8_t>&)> on_unit_;
  SteadyClock::time_point camera_start_;
  LineSink* sink_;
  std::atomic<bool> force_key_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<Sent> pushed_;
  std::thread thread_;
};

GstPadProbeReturn OnPayloaderOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* feeder = static_cast<Feeder*>(data);
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
    if (!feeder->OnPacket(GST_PAD_PROBE_INFO_BUFFER(info))) return GST_PAD_PROBE_DROP;
  } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    bool drop = false;
    for (guint i = 0; i < gst_buffer_list_length(list); ++i)
      drop = !feeder->OnPacket(gst_buffer_list_get(list, i)) || drop;
    // Packets of one list belong to one frame or run into the next; a list
    // holding any packet not to be sent is dropped whole.
    if (drop) return GST_PAD_PROBE_DROP;
  }
  return GST_PAD_PROBE_OK;
}

// The lossy network behind one stream's payloader: a probe takes every RTP
// packet off the pad, drops it or files it with the time it is due, and a
// thread of its own pushes the due packets on in order of that time.
class Impairer {
 public:
  Impairer(GstPad* pad, std::string path, const RtpImpairmentSettings& settings, LineSink* sink)
      : pad_(GST_PAD(gst_object_ref(pad))),
        path_(std::move(path)),
        impairment_(settings),
        sink_(sink) {
    sender_ = std::thread([this] { Send(); });
    gst_pad_add_probe(
        pad_,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        &Impairer::OnOutput, this, nullptr);
  }
  ~Impairer() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    sender_.join();
    for (auto& [due, buffer] : queue_) gst_buffer_unref(buffer);
    gst_object_unref(pad_);
  }
  Impairer(const Impairer&) = delete;
  Impairer& operator=(const Impairer&) = delete;

 private:
  using Clock = std::chrono::steady_clock;
  // Ordered by due time, then by arrival.
  using Key = std::pair<Clock::time_point, uint64_t>;

  static GstPadProbeReturn OnOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<Impairer*>(data);
    // Packets the sender pushes pass through untouched.
    if (std::this_thread::get_id() == self->sender_.get_id()) return GST_PAD_PROBE_OK;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
      self->Take(GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
      GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
      for (guint i = 0; i < gst_buffer_list_length(list); ++i)
        self->Take(gst_buffer_list_get(list, i));
    }
    return GST_PAD_PROBE_DROP;
  }

  void Take(GstBuffer* buffer) {
    int seq = -1;
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
      seq = gst_rtp_buffer_get_seq(&rtp);
      gst_rtp_buffer_unmap(&rtp);
    }
    const RtpDecision decision = impairment_.Next();
    const std::string where = " path=" + path_ + " seq=" + std::to_string(seq);
    const auto now = Clock::now();
    auto due = now + std::chrono::milliseconds(decision.delay_ms);
    switch (decision.fate) {
      case RtpFate::kDrop:
        sink_->Line("rtp-drop" + where);
        return;
      case RtpFate::kReorder:
        sink_->Line("rtp-reorder" + where + " ms=" + std::to_string(decision.delay_ms));
        break;
      case RtpFate::kDelay:
        sink_->Line("rtp-delay" + where + " ms=" + std::to_string(decision.delay_ms));
        [[fallthrough]];
      case RtpFate::kPass:
        // Jitter keeps the order: never before the packet in front.
        due = std::max(due, in_order_due_);
        in_order_due_ = due;
        break;
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      queue_.emplace(Key{due, arrivals_++}, gst_buffer_ref(buffer));
    }
    wake_.notify_all();
  }

  void Send() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!stopping_) {
      if (queue_.empty()) {
        wake_.wait(hold);
        continue;
      }
      const auto first = queue_.begin();
      if (Clock::now() < first->first.first) {
        wake_.wait_until(hold, first->first.first);
        continue;
      }
      GstBuffer* buffer = first->second;
      queue_.erase(first);
      hold.unlock();
      // Flushing or not linked while the media starts or ends: the packet is lost.
      gst_pad_push(pad_, buffer);
      hold.lock();
    }
  }

  GstPad* pad_;
  std::string path_;
  RtpImpairment impairment_;  // used on the streaming thread only
  Clock::time_point in_order_due_{};
  LineSink* sink_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  uint64_t arrivals_ = 0;
  std::map<Key, GstBuffer*> queue_;
  std::thread sender_;
};

}  // namespace

// A media's feeder, listed in the server while it lives.
struct OwnedFeeder {
  RtspServer::Impl* server;
  Feeder* feeder;
  ~OwnedFeeder();
};

struct RtspServer::Impl {
  RtspSettings settings;
  LineSink* sink = nullptr;
  std::vector<std::unique_ptr<Mount>> mounts;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GstRTSPServer* server = nullptr;
  guint source_id = 0;
  std::thread thread;
  // Media live on in GStreamer's threads after their clients go; Stop waits
  // for them before the mounts they point at are freed.
  std::mutex media_mutex;
  std::condition_variable media_gone;
  int live_media = 0;
  std::vector<Feeder*> feeders;  // guarded by media_mutex
  SteadyClock::time_point started = SteadyClock::now();

  static void OnMediaFinalized(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::lock_guard<std::mutex> hold(self->media_mutex);
    --self->live_media;
    self->media_gone.notify_all();
  }

  static void OnUnprepared(GstRTSPMedia*, gpointer data) {
    auto* mount = static_cast<Mount*>(data);
    mount->server->sink->Line("rtsp-closed path=" + mount->path);
  }

  static void OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
    auto* mount = static_cast<Mount*>(data);
    Impl* self = mount->server;
    self->sink->Line("rtsp-open path=" + mount->path);
    {
      std::lock_guard<std::mutex> hold(self->media_mutex);
      ++self->live_media;
    }
    g_object_set_data_full(G_OBJECT(media), "tolvik-server", self, &Impl::OnMediaFinalized);
    g_signal_connect(media, "unprepared", G_CALLBACK(OnUnprepared), mount);
    GstElement* element = gst_rtsp_media_get_element(media);
    GstElement* pipeline = TopOf(element);
    if (GST_IS_BIN(pipeline) && pipeline != element)
      g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(OnElementAdded), nullptr);
    else
      self->sink->Line("rtsp-error path=" + mount->path + " the media has no pipeline yet");
    gst_object_unref(pipeline);
    GstElement* src = gst_bin_get_by_name_recurse_up(GST_BIN(element), "src");
    GstElement* pay = gst_bin_get_by_name_recurse_up(GST_BIN(element), "pay0");
    // First the network, so that the frame lines below see packets as they
    // leave it (a packet the network drops skips the later probes).
    if (pay && self->settings.impairment.active()) {
      GstPad* pad = gst_element_get_static_pad(pay, "src");
      auto* impairer = new Impairer(pad, mount->path, self->settings.impairment, self->sink);
      g_object_set_data_full(G_OBJECT(media), "tolvik-impairer", impairer,
                             [](gpointer p) { delete static_cast<Impairer*>(p); });
      gst_object_unref(pad);
    }
    if (src && pay && GST_IS_APP_SRC(src)) {
      auto* feeder =
          new Feeder(GST_APP_SRC(src), *mount, self->settings, self->started, self->sink);
      {
        std::lock_guard<std::mutex> hold(self->media_mutex);
        self->feeders.push_back(feeder);
      }
      // The feeder lives as long as the media: its thread ends when the media goes.
      auto* owned = new OwnedFeeder{self, feeder};
      g_object_set_data_full(G_OBJECT(media), "tolvik-feeder", owned,
                             [](gpointer p) { delete static_cast<OwnedFeeder*>(p); });
      GstPad* pad = gst_element_get_static_pad(pay, "src");
      gst_pad_add_probe(
          pad,
          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
          OnPayloaderOutput, feeder, nullptr);
      gst_object_unref(pad);
    }
    if (src) gst_object_unref(src);
    if (pay) gst_object_unref(pay);
    gst_object_unref(element);
  }

  // The server's sinks send each packet as it comes: the media are live, so
  // nothing needs pacing, and a sink waiting on a time stamp must never
  // hold a stream back.
  static void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
    if (GST_IS_BASE_SINK(element)) g_object_set(element, "sync", FALSE, nullptr);
  }

  static GstRTSPFilterResult RemoveSession(GstRTSPSessionPool*, GstRTSPSession*, gpointer) {
    return GST_RTSP_FILTER_REMOVE;
  }
  static GstRTSPFilterResult RemoveClient(GstRTSPServer*, GstRTSPClient*, gpointer) {
    return GST_RTSP_FILTER_REMOVE;
  }
};

OwnedFeeder::~OwnedFeeder() {
  {
    std::lock_guard<std::mutex> hold(server->media_mutex);
    auto& list = server->feeders;
    list.erase(std::remove(list.begin(), list.end(), feeder), list.end());
  }
  delete feeder;
}

namespace {

// `seconds` of channel 1's pattern encoded at `settings`, whole key-frame
// intervals from a key frame, kept in `loops` for the next mount of the size.
std::shared_ptr<const std::vector<AccessUnit>> EncodedLoop(
    const EncoderSettings& settings, int seconds, int noise,
    std::map<std::tuple<int, int, int64_t>, std::shared_ptr<const std::vector<AccessUnit>>>* loops,
    std::string* error) {
  const auto key = std::make_tuple(settings.width, settings.height, settings.bitrate);
  if (auto found = loops->find(key); found != loops->end()) return found->second;
  EncoderSettings looped = settings;
  looped.key_interval = std::max(1, std::min(settings.key_interval, settings.fps * seconds));
  std::unique_ptr<VideoSource> source =
      MakePatternSource(PatternContent{ChannelPage{0, 1, 1}, 16, noise}, looped, error);
  if (!source) return nullptr;
  const int wanted = std::max(1, seconds * settings.fps / looped.key_interval) * looped.key_interval;
  auto units = std::make_shared<std::vector<AccessUnit>>();
  // Up to the key frame after `wanted` frames, which is left out: the loop
  // starts again at its first key frame.
  for (int guard = 0; guard < wanted * 2 + 16; ++guard) {
    AccessUnit unit;
    if (!source->Next(&unit, error)) return nullptr;
    if (unit.data.empty()) continue;
    if (unit.key && static_cast<int>(units->size()) >= wanted) break;
    if (units->empty() && !unit.key) continue;
    units->push_back(std::move(unit));
  }
  (*loops)[key] = units;
  return units;
}

}  // namespace

std::string RtspLaunchLine(const std::string& codec, int width, int height, int fps,
                           int64_t bitrate) {
  const std::string size = "width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                           ",framerate=" + std::to_string(fps) + "/1";
  // Colour bars that move, so that colours and motion both show.
  const std::string test =
      "videotestsrc is-live=true pattern=smpte horizontal-speed=4 ! video/x-raw,";
  const std::string kbps = std::to_string(bitrate / 1000);
  if (codec == "h264") {
    return "( appsrc name=src is-live=true format=time "
           "caps=\"video/x-h264,stream-format=byte-stream,alignment=au," +
           size + "\" ! rtph264pay name=pay0 pt=96 config-interval=-1 )";
  }
  if (codec == "h265") {
    return "( " + test + "format=I420," + size +
           " ! x265enc tune=zerolatency speed-preset=ultrafast bitrate=" + kbps +
           " key-int-max=" + std::to_string(2 * fps) +
           " ! h265parse ! rtph265pay name=pay0 pt=96 config-interval=-1 )";
  }
  if (codec == "mjpeg") {
    // 4:2:2 JPEG: a picture format the client converts through its general path.
    return "( " + test + "format=Y42B," + size + " ! jpegenc ! rtpjpegpay name=pay0 pt=26 )";
  }
  if (codec == "vp8") {
    return "( " + test + "format=I420," + size +
           " ! vp8enc deadline=1 target-bitrate=" + std::to_string(bitrate) +
           " ! rtpvp8pay name=pay0 pt=96 )";
  }
  return "";
}

RtspServer::RtspServer(RtspSettings settings, LineSink* sink) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  impl_->sink = sink;
}

RtspServer::~RtspServer() { Stop(); }

bool RtspServer::Start(std::string* error) {
  Impl& s = *impl_;
  gst_init(nullptr, nullptr);
  const EncoderSettings& full = s.settings.encoder;
  if (RtspLaunchLine(s.settings.codec, full.width, full.height, full.fps, full.bitrate).empty()) {
    *error = "unknown RTSP codec: " + s.settings.codec;
    return false;
  }
  s.context = g_main_context_new();
  s.loop = g_main_loop_new(s.context, FALSE);
  s.server = gst_rtsp_server_new();
  gst_rtsp_server_set_address(s.server, s.settings.listen.c_str());
  gst_rtsp_server_set_service(s.server, std::to_string(s.settings.port).c_str());

  const bool secured = !s.settings.user.empty();
  if (secured) {
    GstRTSPAuth* auth = gst_rtsp_auth_new();
    gst_rtsp_auth_set_supported_methods(
        auth, static_cast<GstRTSPAuthMethod>(GST_RTSP_AUTH_DIGEST | GST_RTSP_AUTH_BASIC));
    GstRTSPToken* token =
        gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
    gst_rtsp_auth_add_digest(auth, s.settings.user.c_str(), s.settings.password.c_str(), token);
    gchar* basic = gst_rtsp_auth_make_basic(s.settings.user.c_str(), s.settings.password.c_str());
    gst_rtsp_auth_add_basic(auth, basic, token);
    g_free(basic);
    gst_rtsp_token_unref(token);
    gst_rtsp_server_set_auth(s.server, auth);
    g_object_unref(auth);
  }

  // One encoded loop per stream size and bit rate, shared by the mounts.
  std::map<std::tuple<int, int, int64_t>, std::shared_ptr<const std::vector<AccessUnit>>> loops;
  GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(s.server);
  for (int channel = 1; channel <= s.settings.channels; ++channel) {
    for (bool sub : {false, true}) {
      auto mount = std::make_unique<Mount>();
      mount->server = impl_.get();
      mount->channel = channel;
      mount->path = "/ch" + std::to_string(channel) + (sub ? "/sub" : "");
      mount->encoder = full;
      mount->key_period = std::max(1, full.key_interval);
      if (s.settings.running) mount->encoder.key_interval = 1 << 30;  // the feeder decides
      if (sub) {
        const bool sized = s.settings.sub_width > 0 && s.settings.sub_height > 0;
        mount->encoder.width = sized ? s.settings.sub_width : (full.width / 2 + 1) & ~1;
        mount->encoder.height = sized ? s.settings.sub_height : (full.height / 2 + 1) & ~1;
        mount->encoder.bitrate = s.settings.sub_bitrate > 0
                                     ? s.settings.sub_bitrate
                                     : std::max<int64_t>(full.bitrate / 4, 64000);
      }
      const EncoderSettings& e = mount->encoder;
      if (s.settings.loop_seconds > 0 && s.settings.codec == "h264") {
        mount->loop = EncodedLoop(e, s.settings.loop_seconds, s.settings.noise, &loops, error);
        if (!mount->loop) return false;
      }
      GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
      gst_rtsp_media_factory_set_launch(
          factory, RtspLaunchLine(s.settings.codec, e.width, e.height, e.fps, e.bitrate).c_str());
      gst_rtsp_media_factory_set_shared(factory, FALSE);
      if (secured) {
        gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                        G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                        G_TYPE_BOOLEAN, TRUE, nullptr);
      }
      g_signal_connect(factory, "media-configure", G_CALLBACK(Impl::OnMediaConfigure), mount.get());
      gst_rtsp_mount_points_add_factory(points, mount->path.c_str(), factory);
      s.mounts.push_back(std::move(mount));
    }
  }
  g_object_unref(points);

  GError* gerror = nullptr;
  GSource* source = gst_rtsp_server_create_source(s.server, nullptr, &gerror);
  if (!source) {
    *error = "RTSP server cannot listen on " + s.settings.listen + ":" +
             std::to_string(s.settings.port) + ": " + (gerror ? gerror->message : "unknown error");
    if (gerror) g_error_free(gerror);
    return false;
  }
  s.source_id = g_source_attach(source, s.context);
  g_source_unref(source);
  port_ = gst_rtsp_server_get_bound_port(s.server);
  s.thread = std::thread([loop = s.loop, context = s.context] {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
  return true;
}

int RtspServer::ForceKeyFrame(const std::string& path) {
  Impl& s = *impl_;
  int told = 0;
  {
    std::lock_guard<std::mutex> hold(s.media_mutex);
    for (Feeder* feeder : s.feeders) {
      if (feeder->path() != path) continue;
      feeder->ForceKeyFrame();
      ++told;
    }
  }
  s.sink->Line("rtsp-sync path=" + path + " clients=" + std::to_string(told));
  return told;
}

void RtspServer::Stop() {
  Impl& s = *impl_;
  if (s.thread.joinable()) {
    gst_rtsp_server_client_filter(s.server, Impl::RemoveClient, nullptr);
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(s.server);
    gst_rtsp_session_pool_filter(pool, Impl::RemoveSession, nullptr);
    g_object_unref(pool);
    std::unique_lock<std::mutex> hold(s.media_mutex);
    const bool gone =
        s.media_gone.wait_for(hold, std::chrono::seconds(5), [&] { return s.live_media == 0; });
    hold.unlock();
    if (!gone) {
      // A media still running would call into its mount: keep the mounts.
      for (auto& mount : s.mounts) mount.release();
    }
    // Quit from inside the loop: a quit before the loop starts running
    // would be forgotten.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        s.loop, nullptr);
    g_source_attach(quit, s.context);
    g_source_unref(quit);
    s.thread.join();
  }
  if (s.context && s.source_id) {
    if (GSource* source = g_main_context_find_source_by_id(s.context, s.source_id))
      g_source_destroy(source);
    s.source_id = 0;
  }
  if (s.server) g_object_unref(s.server);
  s.server = nullptr;
  if (s.loop) g_main_loop_unref(s.loop);
  s.loop = nullptr;
  if (s.context) g_main_context_unref(s.context);
  s.context = nullptr;
}

}  // namespace tolvik::device
