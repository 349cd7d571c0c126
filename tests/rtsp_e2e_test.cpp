#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "media/test_clip.h"
#include "media/video_decoder.h"
#include "protocol/rtsp_address.h"
#include "protocol/rtsp_source.h"
#include "tools/device/rtsp_server.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tolvik {
namespace {

// Records what the source hands on; shared with the test after the source
// took ownership of the sink.
struct Received {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint32_t> stamps;
  int64_t lost = 0;  // the packets' loss reports added up
  SystemPacket description;
  size_t count() {
    std::lock_guard<std::mutex> hold(mutex);
    return frames.size();
  }
};

class RecordingSink final : public StreamSink {
 public:
  explicit RecordingSink(Received* out) : out_(out) {}
  void PushDescription(const SystemPacket& packet) override {
    std::lock_guard<std::mutex> hold(out_->mutex);
    out_->description = packet;
  }
  bool PushPacket(const StreamPacket& packet) override {
    std::lock_guard<std::mutex> hold(out_->mutex);
    out_->frames.emplace_back(packet.data, packet.data + packet.length);
    out_->stamps.push_back(packet.timeStamp);
    out_->lost += packet.lost;
    return true;
  }
  void PushEnd() override {}

 private:
  Received* out_;
};

// Keeps the RTP time stamps of the frames the simulator sends on /ch1
// (its rtsp-frame lines), in the order sent.
class NullLines final : public device::LineSink {
 public:
  void Line(const std::string& line) override {
    if (line.rfind("rtsp-frame path=/ch1 ", 0) != 0) return;
    const size_t at = line.find(" rtp=");
    std::lock_guard<std::mutex> hold(mutex_);
    rtp_.push_back(static_cast<uint32_t>(std::stoul(line.substr(at + 5))));
  }
  std::vector<uint32_t> RtpStamps() {
    std::lock_guard<std::mutex> hold(mutex_);
    return rtp_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint32_t> rtp_;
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

struct Fixture {
  explicit Fixture(device::RtspSettings settings = {}, bool serve = true)
      : settings_(Secured(settings)) {
    av_log_set_level(AV_LOG_QUIET);
    if (serve) Start();
  }
  static device::RtspSettings Secured(device::RtspSettings s) {
    s.user = "admin";
    s.password = "p@ss word";
    return s;
  }
  void Start() {
    server = std::make_unique<device::RtspServer>(settings_, &lines);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    settings_.port = server->port();  // a restart comes back on the same port
  }
  std::string Address(const std::string& path = "/ch1") const {
    return "rtsp://127.0.0.1:" + std::to_string(settings_.port) + path;
  }
  std::unique_ptr<RtspSource> Source(const std::string& address, const std::string& password,
                                     std::atomic<int>* attempts = nullptr, bool udp = false) {
    RtspOptions options;
    options.udp = udp;
    options.timeout_ms = 1500;
    options.first_backoff_ms = 100;
    auto source = std::make_unique<RtspSource>(
        sink,
        [=] {
          if (attempts) ++*attempts;
          StreamTarget target;
          target.address = AddressWithCredentials(address, "admin", password);
          return target;
        },
        options);
    source->OpenUrl(u"");
    return source;
  }
  device::RtspSettings settings_;
  NullLines lines;
  std::unique_ptr<device::RtspServer> server;
  Received received;
  RecordingSink sink{&received};
};

TEST(RtspE2eTest, PlaysFromTheFirstKeyFrameWithCredentialsFromTheLogin) {
  Fixture f;
  auto source = f.Source(f.Address(), "p@ss word");
  ASSERT_TRUE(WaitUntil([&] { return f.received.count() >= 10; }));
  EXPECT_EQ(source->GetState(), kStatePlaying);
  // The bytes received make the bit rate once a second has passed.
  EXPECT_TRUE(WaitUntil([&] { return source->GetBitRate() > 0; }));
  std::lock_guard<std::mutex> hold(f.received.mutex);
  const std::vector<uint8_t>& first = f.received.frames[0];
  // Annex B with the parameter sets in front: the first NAL is an SPS.
  ASSERT_GT(first.size(), 5u);
  const size_t header = first[2] == 1 ? 3 : 4;
  EXPECT_EQ(first[header] & 0x1F, 7);
  EXPECT_EQ(f.received.description.frameRate, 25);
}

// Each codec the player decodes, served by the simulator: the source names it
// in the stream description, and the pictures the player's decoder makes of
// the units received are ffmpeg's pictures of the same units.
TEST(RtspE2eTest, EachCodecPlaysAsFfmpegDecodesIt) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  struct Case {
    const char* codec;
    VideoCodec expected;
    const char* format;  // ffmpeg's raw format of the units written out
    bool tablePath;      // 8-bit 4:2:0, converted by the table
  } cases[] = {
      {"h264", VideoCodec::kH264, "h264", true},
      {"h265", VideoCodec::kH265, "hevc", true},
      {"mjpeg", VideoCodec::kMjpeg, "mjpeg", false},  // 4:2:2 JPEG
  };
  for (const Case& c : cases) {
    device::RtspSettings settings;
    settings.codec = c.codec;
    settings.encoder.width = 352;
    settings.encoder.height = 288;
    Fixture f(settings);
    auto source = f.Source(f.Address(), "p@ss word");
    ASSERT_TRUE(WaitUntil([&] { return f.received.count() >= 8; })) << c.codec;
    source.reset();
    std::lock_guard<std::mutex> hold(f.received.mutex);
    EXPECT_EQ(f.received.description.codec, c.expected) << c.codec;
    EXPECT_TRUE(f.received.description.live) << c.codec;
    testing::TempFolder folder;
    const std::string file = folder.Path() + "/units." + c.format;
    {
      std::ofstream out(file, std::ios::binary);
      for (const auto& unit : f.received.frames)
        out.write(reinterpret_cast<const char*>(unit.data()), static_cast<std::streamsize>(unit.size()));
    }
    const auto expected = testing::ReferenceRgb565(file, std::string("-f ") + c.format, 352, 288,
                                                   "scale=in_range=full:in_color_matrix=bt601");
    CVideoDecoder decoder;
    decoder.SetCodec(c.expected);
    Rgb565Image image;
    size_t pictures = 0;
    for (const auto& unit : f.received.frames) {
      ASSERT_EQ(decoder.DecodePicture(unit.data(), static_cast<int>(unit.size())), 1) << c.codec;
      if (!decoder.HasPicture()) continue;
      EXPECT_EQ(decoder.Picture().IsValid(), c.tablePath) << c.codec;
      ASSERT_TRUE(decoder.ConvertPicture(image)) << c.codec;
      ASSERT_LT(pictures, expected.size()) << c.codec;
      ASSERT_EQ(image.Width() * image.Height(), 352 * 288) << c.codec;
      EXPECT_LT(testing::MeanRgb565Difference(image.Data(), expected[pictures].data(), 352 * 288),
                c.tablePath ? 7.0 : 3.0)
          << c.codec << " picture " << pictures;
      ++pictures;
    }
    EXPECT_EQ(pictures, f.received.frames.size()) << c.codec << ": every unit gives its picture";
  }
}

// A frame's time stamp is its own presentation time (the RTP time the
// server gave it, from 0 at the first frame), and every RTP packet the
// network loses is reported with the frame handed on after the gap, over
// TCP and UDP.
TEST(RtspE2eTest, TimeStampsAreTheFramesOwnAndLossesAreReported) {
  struct Case {
    const char* what;
    bool udp;
    double loss;
  } cases[] = {
      {"tcp", false, 0},
      {"udp", true, 0},
      {"udp 5% lost", true, 5},
  };
  for (const Case& c : cases) {
    device::RtspSettings settings;
    settings.impairment.loss_percent = c.loss;
    settings.impairment.seed = 7;
    settings.verbose = true;
    Fixture f(settings);
    auto source = f.Source(f.Address(), "p@ss word", nullptr, c.udp);
    ASSERT_TRUE(WaitUntil([&] { return f.received.count() >= 40; })) << c.what;
    source->Stop();
    std::lock_guard<std::mutex> hold(f.received.mutex);
    EXPECT_EQ(f.received.stamps[0], 0u) << c.what;
    const std::vector<uint32_t> sent = f.lines.RtpStamps();
    ASSERT_GE(sent.size(), f.received.stamps.size()) << c.what;
    for (size_t i = 1; i < f.received.stamps.size(); ++i) {
      if (c.loss == 0) {  // frame i is the server's frame i
        const int64_t expected = (sent[i] - sent[0]) / 90;
        EXPECT_NEAR(f.received.stamps[i], expected, 1) << c.what << " frame " << i;
      } else {  // a frame may be lost whole
        EXPECT_GT(f.received.stamps[i], f.received.stamps[i - 1]) << c.what << " frame " << i;
      }
    }
    EXPECT_EQ(f.received.lost, source->LostPackets()) << c.what;
    if (c.loss == 0) {
      EXPECT_EQ(source->LostPackets(), 0) << c.what;
    } else {
      EXPECT_GT(source->LostPackets(), 0) << c.what;
    }
  }
}

TEST(RtspE2eTest, WrongPasswordAndUnplayableCodecStopTrying) {
  struct Case {
    const char* what;
    const char* codec;
    const char* password;
    int32_t state;
  } cases[] = {
      {"wrong password", "h264", "wrong", kStateBadUser},
      {"VP8", "vp8", "p@ss word", kStateUnsupportedDevice},
  };
  for (const Case& c : cases) {
    device::RtspSettings settings;
    settings.codec = c.codec;
    Fixture f(settings);
    std::atomic<int> attempts{0};
    auto source = f.Source(f.Address(), c.password, &attempts);
    EXPECT_TRUE(WaitUntil([&] { return source->GetState() == c.state; })) << c.what;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(attempts.load(), 1) << c.what;
    EXPECT_EQ(f.received.count(), 0u) << c.what;
  }
}

TEST(RtspE2eTest, ComesBackAfterAStallAndAfterARestart) {
  device::RtspSettings settings;
  settings.stop_after = 1.0;  // every stream's frames stop after a second
  Fixture f(settings);
  std::atomic<int> attempts{0};
  auto source = f.Source(f.Address(), "p@ss word", &attempts);
  ASSERT_TRUE(WaitUntil([&] { return f.received.count() > 0; }));
  // Silence past the time-out: lost, then a new attempt that plays again.
  ASSERT_TRUE(WaitUntil([&] { return source->LastFailure() == StreamFailure::kLost; }));
  ASSERT_TRUE(WaitUntil([&] { return attempts.load() >= 2 && source->GetState() == kStatePlaying; }));

  f.server->Stop();
  f.server.reset();
  ASSERT_TRUE(WaitUntil([&] { return source->GetState() != kStatePlaying; }));
  const size_t before = f.received.count();
  f.Start();
  EXPECT_TRUE(WaitUntil([&] { return f.received.count() > before + 5; }, 15000));
}

TEST(RtspE2eTest, NobodyListeningKeepsTrying) {
  int port = 0;
  {
    Fixture gone;
    port = gone.server->port();
  }
  Fixture f({}, false);
  std::atomic<int> attempts{0};
  auto source = f.Source("rtsp://127.0.0.1:" + std::to_string(port) + "/ch1", "x", &attempts);
  EXPECT_TRUE(WaitUntil([&] { return attempts.load() >= 3; }));
  EXPECT_EQ(source->LastFailure(), StreamFailure::kUnreachable);
  source.reset();  // stops promptly in the middle of the back-off
}

TEST(RtspAddressTest, PasswordsAreMaskedAndCredentialsPutIn) {
  struct Case {
    std::string in, masked;
  } masks[] = {
      {"rtsp://u:secret@h:554/ch1", "rtsp://u:***@h:554/ch1"},
      {"rtsp://u@h/ch1", "rtsp://u@h/ch1"},
      {"rtsp://h/a:b@c", "rtsp://h/a:b@c"},  // '@' in the path is not userinfo
      {"rtsp://u:p@ss@h/x", "rtsp://u:***@h/x"},
      {"not an address", "not an address"},
  };
  for (const Case& c : masks) EXPECT_EQ(MaskAddressPassword(c.in), c.masked) << c.in;
  EXPECT_EQ(AddressWithCredentials("rtsp://h:1/ch1", "a b", "p@ss"), "rtsp://a%20b:p%40ss@h:1/ch1");
  EXPECT_EQ(AddressWithCredentials("rtsp://x:y@h/ch1", "a", "b"), "rtsp://x:y@h/ch1");
  EXPECT_EQ(AddressWithCredentials("rtsp://h/ch1", "", "b"), "rtsp://h/ch1");
  EXPECT_TRUE(IsRtspAddress("rtsp://h/ch1"));
  EXPECT_FALSE(IsRtspAddress("http://h/ch1"));
  EXPECT_FALSE(IsRtspAddress("rtsp:///ch1"));
}

}  // namespace
}  // namespace tolvik
