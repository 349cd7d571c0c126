// A stream's replay buffer fed from its live attempts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <filesystem>

#include "media/test_clip.h"
#include "replay/replay_memory_pool.h"
#include "stream/fake_camera.h"
#include "stream/stream_supervisor.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

SupervisorOptions WithReplay(std::shared_ptr<ReplayMemoryPool> pool) {
  SupervisorOptions options;
  options.tickMs = 5;
  options.silenceMs = 900;
  options.retryDelayMs = [](int) { return 20; };
  options.replayPool = std::move(pool);
  options.replayKeepMs = 60'000;
  return options;
}

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  const int64_t until = MonotonicMs() + ms;
  while (!done()) {
    if (MonotonicMs() > until) return false;
    SleepMs(5);
  }
  return true;
}

// Counts the packets a consumer of the compressed stream is handed.
class PacketCounter : public CompressedStreamSink {
 public:
  void OnDescription(const CompressedStreamInfo&) override {}
  void OnPacket(const uint8_t*, size_t, uint32_t) override { packets.fetch_add(1); }
  void OnEnd() override {}
  std::atomic<int> packets{0};
};

class StreamReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg() || ClipUnits().empty()) GTEST_SKIP() << "needs ffmpeg with libx264";
  }
};

// The buffer holds the camera's access units byte for byte, from the first
// key frame, through a lost connection and the next attempt, and the pool
// counts what it holds. Without a pool the stream keeps nothing.
TEST_F(StreamReplayTest, BufferHoldsTheUnitsAsReceivedAcrossAttempts) {
  const auto& units = ClipUnits();
  auto shared = std::make_shared<ReplayMemoryPool>(64 << 20);
  ReplayMemoryPool& pool = *shared;
  FakeCamera camera({Attempt::kPlay});
  {
    StreamSupervisor stream(StreamKey{}, FakeMaker(camera), WithReplay(shared));
    ASSERT_NE(stream.Replay(), nullptr);
    stream.Start();
    ASSERT_TRUE(WaitFor([&] { return stream.Replay()->Span().packets >= units.size() + 5; }));
    camera.dropped.store(true);
    ASSERT_TRUE(WaitFor([&] { return camera.Attempts() >= 2; }));
    const size_t before = stream.Replay()->Span().packets;
    camera.dropped.store(false);
    ASSERT_TRUE(WaitFor([&] { return stream.Replay()->Span().packets >= before + 20; }));

    camera.sending.store(false);  // the figures below then hold still
    SleepMs(100);
    const ReplaySlice slice = stream.Replay()->Read(0, INT64_MAX);
    EXPECT_EQ(slice.info, (CompressedStreamInfo{ReplayCodec::kH264, 160, 128, 25}));
    ASSERT_GE(slice.packets.size(), units.size() + 5);
    ASSERT_TRUE(slice.packets.front().key);
    // The first attempt's packets follow the clip, looping, from the key
    // frame the buffer began with (the first, unless the attempt sent
    // before its pipeline was tapped).
    const ReplayPacket& front = slice.packets.front();
    const std::vector<uint8_t> first(front.data.get(), front.data.get() + front.size);
    const size_t start = std::find(units.begin(), units.end(), first) - units.begin();
    ASSERT_LT(start, units.size());
    for (size_t i = 0; i < units.size() + 5; ++i) {
      const auto& unit = units[(start + i) % units.size()];
      const ReplayPacket& packet = slice.packets[i];
      ASSERT_EQ(std::vector<uint8_t>(packet.data.get(), packet.data.get() + packet.size), unit)
          << "packet " << i;
    }
    EXPECT_EQ(pool.UsedBytes(), stream.Replay()->MemoryBytes());
    EXPECT_GT(pool.UsedBytes(), 0u);
  }
  EXPECT_EQ(pool.UsedBytes(), 0u);
  EXPECT_EQ(pool.Buffers(), 0u);

  StreamSupervisor off(StreamKey{}, FakeMaker(camera), SupervisorOptions{});
  EXPECT_EQ(off.Replay(), nullptr);
}

// An MJPEG stream reaches the compressed consumers (a consumer added late
// gets the description) but its buffer keeps nothing.
TEST_F(StreamReplayTest, MjpegIsLeftOut) {
  auto shared = std::make_shared<ReplayMemoryPool>(64 << 20);
  ReplayMemoryPool& pool = *shared;
  FakeCamera camera({Attempt::kPlay});
  camera.codec.store(VideoCodec::kMjpeg);
  StreamSupervisor stream(StreamKey{}, FakeMaker(camera), WithReplay(shared));
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.Compressed().Described().has_value(); }));
  PacketCounter counter;
  stream.Compressed().Add(&counter);
  ASSERT_TRUE(WaitFor([&] { return counter.packets.load() >= 15; }));
  stream.Compressed().Remove(&counter);
  EXPECT_EQ(stream.Replay()->Info().codec, ReplayCodec::kOther);
  EXPECT_TRUE(stream.Replay()->Span().Empty());
  EXPECT_EQ(pool.UsedBytes(), 0u);
}

// A recording joins the running stream at its next key frame and writes
// every packet from there to a segment; a second start is refused; stopping
// finishes the segment.
TEST_F(StreamReplayTest, RecordingWritesTheStreamToASegment) {
  TempFolder folder;
  FakeCamera camera({Attempt::kPlay});
  StreamSupervisor stream(StreamKey{}, FakeMaker(camera), SupervisorOptions{});
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.Compressed().Described().has_value(); }));
  RecorderOptions options;
  options.folder = folder.Path() + "/recordings";
  options.cameraName = "Gate";
  EXPECT_FALSE(stream.Recording().has_value());
  ASSERT_TRUE(stream.StartRecording(options));
  EXPECT_FALSE(stream.StartRecording(options));
  ASSERT_TRUE(WaitFor([&] { return stream.Recording()->packetsWritten >= 30; }));
  const RecorderStatus status = *stream.Recording();
  stream.StopRecording();
  EXPECT_FALSE(stream.Recording().has_value());
  ASSERT_EQ(status.segments.size(), 1u);
  EXPECT_EQ(status.state, RecorderState::kRecording);
  EXPECT_NE(status.segments[0].find("Gate_"), std::string::npos);
  EXPECT_GT(std::filesystem::file_size(status.segments[0]), 1000u);
}

}  // namespace
}  // namespace tolvik
