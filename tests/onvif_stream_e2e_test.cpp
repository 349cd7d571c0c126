#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "onvif/onvif_cameras.h"
#include "onvif/onvif_source.h"
#include "protocol/device_session.h"
#include "tools/device/onvif_http_server.h"
#include "tools/device/onvif_service.h"
#include "tools/device/rtsp_server.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tolvik {
namespace {

class ListSink final : public device::LineSink {
 public:
  void Line(const std::string& line) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(line);
  }
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class CountingSink final : public StreamSink {
 public:
  void PushDescription(const SystemPacket&) override {}
  bool PushPacket(const StreamPacket&) override {
    std::lock_guard<std::mutex> hold(mutex_);
    ++frames_;
    return true;
  }
  void PushEnd() override {}
  int frames() {
    std::lock_guard<std::mutex> hold(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  int frames_ = 0;
};

template <typename Predicate>
bool WaitUntil(Predicate done, int ms = 8000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The simulator's RTSP server with encoders that run as a camera's (a key
// frame every `key_interval` frames since the start) and its ONVIF camera,
// whose synchronisation points reach the RTSP server.
struct Camera {
  Camera(int key_interval, bool sync_points, bool stream_reachable = true) {
    av_log_set_level(AV_LOG_QUIET);
    device::RtspSettings rs;
    rs.encoder.key_interval = key_interval;
    rs.running = true;
    rtsp = std::make_unique<device::RtspServer>(rs, &lines);
    std::string error;
    EXPECT_TRUE(rtsp->Start(&error)) << error;
    device::OnvifSettings os;
    os.sync_points = sync_points;
    onvif = std::make_unique<device::OnvifService>(os, &lines);
    onvif->set_sync_handler([this](const std::string& path) { rtsp->ForceKeyFrame(path); });
    http = std::make_unique<device::OnvifHttpServer>(onvif.get(), &lines);
    EXPECT_TRUE(http->Start("127.0.0.1", 0, &error)) << error;
    // An unreachable stream: a port nobody listens on (the HTTP server's
    // own port answers HTTP, not RTSP, and fails as fast).
    onvif->set_ports(http->port(), stream_reachable ? rtsp->port() : http->port());
  }
  ~Camera() {
    http->Stop();
    rtsp->Stop();
  }
  OnvifLogin Login() const { return {"127.0.0.1", http->port(), "admin", "admin"}; }
  std::unique_ptr<OnvifSource> Source(CountingSink& sink, OnvifStream stream,
                                      std::shared_ptr<OnvifCameras> cameras, bool retry = false) {
    RtspOptions options;
    options.retry = retry;
    options.timeout_ms = 2000;
    options.first_backoff_ms = 50;
    auto source = std::make_unique<OnvifSource>(sink, Login(), stream, cameras, options);
    source->OpenUrl(u"");
    return source;
  }
  ListSink lines;
  std::unique_ptr<device::RtspServer> rtsp;
  std::unique_ptr<device::OnvifService> onvif;
  std::unique_ptr<device::OnvifHttpServer> http;
};

// A camera's sub and main streams, one after the other and side by side,
// ask it once; with key frames 40 s apart, each stream's first picture comes
// at once because the camera is asked for a synchronisation point.
TEST(OnvifStreamE2eTest, AskedOnceAndEachStreamStartsAtASynchronisationPoint) {
  Camera camera(1000, true);
  auto cameras = std::make_shared<OnvifCameras>();
  CountingSink tile_frames, main_frames;
  auto tile = camera.Source(tile_frames, OnvifStream::kTile, cameras);
  ASSERT_TRUE(WaitUntil([&] { return tile_frames.frames() > 0; }));
  auto main = camera.Source(main_frames, OnvifStream::kMain, cameras);
  ASSERT_TRUE(WaitUntil([&] { return main_frames.frames() > 0; }));
  EXPECT_EQ(camera.lines.Count("rtsp-sync path=/ch1/sub clients=1"), 1);
  EXPECT_EQ(camera.lines.Count("rtsp-sync path=/ch1 clients=1"), 1);
  EXPECT_EQ(camera.lines.Count("onvif op=GetProfiles"), 1);
  EXPECT_EQ(camera.lines.Count("onvif op=GetStreamUri"), 2);
  EXPECT_EQ(cameras->Asked(camera.Login()), 1);
  // PTZ controls use what is known too.
  main->Control(kControlPtz, kPtzLeft, 0);
  EXPECT_TRUE(WaitUntil([&] { return camera.lines.Count("ptz move") == 1; }));
  EXPECT_EQ(camera.lines.Count("onvif op=GetCapabilities"), 1);
}

// A camera without synchronisation points is asked once, answers a fault,
// and is not asked again; its stream plays from its next key frame, as
// before (here 2 s apart).
TEST(OnvifStreamE2eTest, CameraWithoutSynchronisationPointsPlaysFromItsKeyFrames) {
  Camera camera(50, false);
  auto cameras = std::make_shared<OnvifCameras>();
  CountingSink first, second;
  auto a = camera.Source(first, OnvifStream::kMain, cameras);
  ASSERT_TRUE(WaitUntil([&] { return first.frames() > 0; }));
  auto b = camera.Source(second, OnvifStream::kTile, cameras);
  ASSERT_TRUE(WaitUntil([&] { return second.frames() > 0; }));
  EXPECT_EQ(camera.lines.Count("onvif fault op=SetSynchronizationPoint") +
                camera.lines.Count("onvif op=SetSynchronizationPoint"),
            1);
  EXPECT_EQ(camera.lines.Count("rtsp-sync"), 0);
  EXPECT_EQ(camera.lines.Count("onvif op=GetProfiles"), 1);
}

// A stream that cannot be played makes the next attempt ask the camera
// again, both when the source retries itself and when its owner makes a new
// source for the next attempt.
TEST(OnvifStreamE2eTest, FailedStreamAsksTheCameraAgain) {
  Camera camera(50, true, false);
  auto cameras = std::make_shared<OnvifCameras>();
  CountingSink frames;
  auto retrying = camera.Source(frames, OnvifStream::kMain, cameras, true);
  ASSERT_TRUE(WaitUntil([&] { return cameras->Asked(camera.Login()) >= 2; }));
  retrying.reset();
  const int asked = cameras->Asked(camera.Login());
  {
    auto once = camera.Source(frames, OnvifStream::kMain, cameras);
    ASSERT_TRUE(WaitUntil([&] { return !once->AttemptRunning(); }));
  }
  auto next = camera.Source(frames, OnvifStream::kMain, cameras);
  ASSERT_TRUE(WaitUntil([&] { return !next->AttemptRunning(); }));
  EXPECT_EQ(cameras->Asked(camera.Login()), asked + 2);
  EXPECT_EQ(frames.frames(), 0);
}

}  // namespace
}  // namespace tolvik
