// Pictures over a lossy network: the RTSP source and the player's pipeline
// against the simulator's RTSP server, whose RTP packets are dropped,
// reordered or delayed by a seeded pattern after payloading. Every picture
// drawn is compared with the lossless decode of the units the server sent.
//
// TOLVIK_LOSS_SECONDS sets how long each case plays (default 5; the bench
// runs 60), and each case prints its figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/stream_pipeline.h"
#include "media/test_clip.h"
#include "media/video_decoder.h"
#include "platform/kernel.h"
#include "protocol/rtsp_address.h"
#include "protocol/rtsp_source.h"
#include "tools/device/rtsp_server.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tolvik {
namespace {

constexpr int kFps = 25;
constexpr int kKeyInterval = 25;  // a key frame every second
constexpr int kKeyIntervalMs = kKeyInterval * 1000 / kFps;

int PlaySeconds() {
  const char* text = std::getenv("TOLVIK_LOSS_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 5;
}

// What the server sent on /ch1, in order.
struct SentUnits {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> units;
};

// One picture the pipeline decoded: drawn, or held back as damaged.
struct Seen {
  std::string md5;
  bool drawn = false;
  int64_t ms = 0;        // when it was decoded (MonotonicMs)
  int64_t streamMs = 0;  // its presentation time
};

class PictureLog final : public PictureConsumer {
 public:
  explicit PictureLog(bool showDamaged) : showDamaged_(showDamaged) {}
  void OnFrame(const DecodedFrame& frame) override { Add(frame, true); }
  void OnHeldBack(const DecodedFrame& frame) override { Add(frame, false); }
  bool ShowsDamaged() const override { return showDamaged_; }
  int DecoderThreads() const override { return 1; }
  std::vector<Seen> Pictures() {
    std::lock_guard<std::mutex> hold(mutex_);
    return seen_;
  }

 private:
  void Add(const DecodedFrame& frame, bool drawn) {
    if (!frame.decoder.HasPicture() || !frame.decoder.Picture().IsValid()) return;
    Seen seen;
    seen.md5 = testing::PictureMd5(frame.decoder.Picture());
    seen.drawn = drawn;
    seen.ms = MonotonicMs();
    seen.streamMs = frame.timeStamp;
    std::lock_guard<std::mutex> hold(mutex_);
    seen_.push_back(seen);
  }
  const bool showDamaged_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

class QuietLines final : public device::LineSink {
 public:
  void Line(const std::string& line) override {
    if (line.rfind("rtp-drop", 0) == 0) drops.fetch_add(1);
  }
  std::atomic<int> drops{0};
};

// The pictures of a lossless decode of `units`, in order.
std::vector<std::string> LosslessPictures(const std::vector<std::vector<uint8_t>>& units) {
  CVideoDecoder decoder;
  decoder.SetCodec(VideoCodec::kH264);
  decoder.SetThreads(1);
  std::vector<std::string> pictures;
  for (const auto& unit : units) {
    decoder.DecodePicture(unit.data(), static_cast<int>(unit.size()));
    if (decoder.HasPicture()) pictures.push_back(testing::PictureMd5(decoder.Picture()));
  }
  return pictures;
}

struct PlayedRun {
  std::vector<Seen> seen;
  std::vector<std::string> reference;
  int drops = 0;
};

PlayedRun Play(const device::RtpImpairmentSettings& impairment, bool showDamaged) {
  av_log_set_level(AV_LOG_QUIET);
  SentUnits sent;
  device::RtspSettings settings;
  settings.channels = 1;
  settings.encoder.key_interval = kKeyInterval;
  settings.encoder.fps = kFps;
  settings.impairment = impairment;
  settings.on_unit = [&sent](const std::string& path, int64_t, const std::vector<uint8_t>& unit) {
    if (path != "/ch1") return;
    std::lock_guard<std::mutex> hold(sent.mutex);
    sent.units.push_back(unit);
  };
  QuietLines lines;
  device::RtspServer server(settings, &lines);
  std::string error;
  EXPECT_TRUE(server.Start(&error)) << error;
  const std::string address = "rtsp://127.0.0.1:" + std::to_string(server.port()) + "/ch1";
  PictureLog log(showDamaged);
  {
    StreamPipeline pipeline(log, [&](StreamSink& sink) -> std::unique_ptr<StreamSource> {
      RtspOptions options;
      options.udp = true;
      options.timeout_ms = 3000;
      return std::make_unique<RtspSource>(
          sink,
          [address] {
            StreamTarget target;
            target.address = address;
            return target;
          },
          options);
    });
    pipeline.Source().OpenUrl(u"");
    std::this_thread::sleep_for(std::chrono::seconds(PlaySeconds()));
  }
  server.Stop();
  PlayedRun run;
  run.seen = log.Pictures();
  {
    std::lock_guard<std::mutex> hold(sent.mutex);
    run.reference = LosslessPictures(sent.units);
  }
  run.drops = lines.drops.load();
  return run;
}

struct Figures {
  int pictures = 0;       // decoded
  int drawn = 0;
  int damagedDrawn = 0;   // drawn, but no picture of the lossless decode
  int intactArrived = 0;  // decoded bit-identical to a lossless picture
  int intactDrawn = 0;
  int holds = 0;          // runs of held pictures
  // A run's length beyond what its lost key frames explain, in stream time
  // (the pictures' presentation times) and as decoded (wall clock, which
  // adds how much later a large key frame arrives than a small picture).
  int64_t longestExcessMs = 0;
  int64_t longestExcessWallMs = 0;
};

Figures Measure(const PlayedRun& run) {
  const std::set<std::string> lossless(run.reference.begin(), run.reference.end());
  Figures f;
  int64_t heldSince = -1;
  int64_t heldSinceStream = 0;
  for (const Seen& seen : run.seen) {
    const bool intact = lossless.count(seen.md5) > 0;
    ++f.pictures;
    f.intactArrived += intact ? 1 : 0;
    if (seen.drawn) {
      ++f.drawn;
      f.damagedDrawn += intact ? 0 : 1;
      f.intactDrawn += intact ? 1 : 0;
      if (heldSince >= 0) {
        // An intact picture comes back with the first key frame that
        // arrives whole: one key-frame interval, and one more for each key
        // frame that passed meanwhile (it came damaged, or not at all).
        const int heldKeys = static_cast<int>((seen.streamMs - 1) / kKeyIntervalMs -
                                    heldSinceStream / kKeyIntervalMs);
        const int64_t allowed = static_cast<int64_t>(heldKeys + 1) * kKeyIntervalMs + 100;
        f.longestExcessMs =
            std::max(f.longestExcessMs, seen.streamMs - heldSinceStream - allowed);
        f.longestExcessWallMs = std::max(f.longestExcessWallMs, seen.ms - heldSince - allowed);
        heldSince = -1;
      }
    } else {
      if (heldSince < 0) {
        heldSince = seen.ms;
        heldSinceStream = seen.streamMs;
        ++f.holds;
      }
    }
  }
  return f;
}

void Print(const char* what, const PlayedRun& run, const Figures& f) {
  std::printf("%s: %d packets dropped, %d pictures decoded, %d drawn, %d damaged drawn, "
              "%d held in %d runs, %d of %d intact pictures drawn (%.1f%%), "
              "longest recovery beyond its key frames + 100 ms: %lld ms stream time, "
              "%lld ms as decoded\n",
              what, run.drops, f.pictures, f.drawn, f.damagedDrawn, f.pictures - f.drawn, f.holds,
              f.intactDrawn, f.intactArrived,
              f.intactArrived ? 100.0 * f.intactDrawn / f.intactArrived : 0.0,
              static_cast<long long>(f.longestExcessMs),
              static_cast<long long>(f.longestExcessWallMs));
  std::fflush(stdout);
}

// Seeded loss over UDP: no damaged picture is drawn, each hold ends with the
// first key frame that arrives whole, and nearly every picture that arrived
// intact is drawn. With damaged pictures shown, every picture is drawn.
TEST(HonestPicturesE2eTest, LossyUdpDrawsNoDamagedPicture) {
  struct Case {
    const char* what;
    double loss;
    uint32_t seed;
    bool showDamaged;
  } cases[] = {
      {"udp 1% lost", 1, 8, false},
      {"udp 5% lost", 5, 12, false},
      {"udp 5% lost, damaged shown", 5, 12, true},
  };
  for (const Case& c : cases) {
    device::RtpImpairmentSettings impairment;
    impairment.loss_percent = c.loss;
    impairment.seed = c.seed;
    const PlayedRun run = Play(impairment, c.showDamaged);
    const Figures f = Measure(run);
    Print(c.what, run, f);
    // Without a whole key frame the decoder itself gives no picture.
    ASSERT_GT(f.pictures, PlaySeconds() * kFps / 5) << c.what;
    EXPECT_GT(run.drops, 0) << c.what;
    if (c.showDamaged) {
      EXPECT_EQ(f.drawn, f.pictures) << c.what;
      continue;
    }
    EXPECT_EQ(f.damagedDrawn, 0) << c.what;
    EXPECT_GT(f.holds, 0) << c.what;
    EXPECT_LE(f.longestExcessMs, 0) << c.what;
    EXPECT_GE(f.intactDrawn * 10, f.intactArrived * 9) << c.what;
  }
}

// Packets reordered within 20 ms and delayed by 0-30 ms, none lost: every
// picture is drawn, in order, bit-identical to the lossless decode.
TEST(HonestPicturesE2eTest, ReorderAndJitterDrawEveryPictureInOrder) {
  device::RtpImpairmentSettings impairment;
  impairment.reorder_ms = 20;
  impairment.jitter_ms = 30;
  impairment.seed = 13;
  const PlayedRun run = Play(impairment, false);
  const Figures f = Measure(run);
  Print("udp reorder 20 ms, jitter 30 ms", run, f);
  ASSERT_GT(f.pictures, PlaySeconds() * kFps / 2);
  std::vector<std::string> drawn;
  for (const Seen& seen : run.seen) {
    if (seen.drawn) drawn.push_back(seen.md5);
  }
  EXPECT_EQ(f.drawn, f.pictures);
  const auto first = std::find(run.reference.begin(), run.reference.end(), drawn.front());
  ASSERT_NE(first, run.reference.end());
  const size_t offset = static_cast<size_t>(first - run.reference.begin());
  ASSERT_LE(offset + drawn.size(), run.reference.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    ASSERT_EQ(drawn[i], run.reference[offset + i]) << "picture " << i << " of " << drawn.size();
  }
}

}  // namespace
}  // namespace tolvik
