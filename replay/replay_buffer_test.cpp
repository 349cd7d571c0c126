#include "replay/replay_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "replay/replay_memory_pool.h"

namespace tolvik {
namespace {

// Synthetic H.264 access units: a key frame carries SPS, PPS and an IDR
// slice, the others one non-IDR slice; `fill` pads them to a size.
std::vector<uint8_t> Unit(bool key, size_t fill = 100, uint8_t spsTag = 1) {
  std::vector<uint8_t> unit;
  if (key) unit = {0, 0, 0, 1, 0x67, 0x42, spsTag, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
  const uint8_t slice[] = {0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41)};
  for (uint8_t byte : slice) unit.push_back(byte);
  unit.resize(unit.size() + fill, 0xAB);
  return unit;
}

struct FakeClock {
  std::atomic<int64_t> now{1'000'000};
  WallClock Function() {
    return [this] { return now.load(); };
  }
};

void Push(ReplayBuffer& buffer, FakeClock& clock, int64_t atMs, bool key, size_t fill = 100) {
  clock.now = atMs;
  const auto unit = Unit(key, fill);
  buffer.OnPacket(unit.data(), unit.size(), static_cast<uint32_t>(atMs));
}

TEST(ReplayBufferTest, KeepsTheSpanFromTheKeyFrameBeforeIt) {
  ReplayMemoryPool pool(1 << 30);
  FakeClock clock;
  ReplayBuffer buffer(pool, 10'000, clock.Function());
  buffer.OnDescription({ReplayCodec::kH264, 160, 128, 25});
  // Packets before the first key frame cannot be decoded: not kept.
  Push(buffer, clock, 0, false);
  EXPECT_TRUE(buffer.Span().Empty());
  EXPECT_EQ(buffer.MemoryBytes(), 0u);
  // One packet a second, a key frame every 3 s, for 30 s.
  for (int64_t t = 1000; t <= 30'000; t += 1000) Push(buffer, clock, t, t % 3000 == 0);
  const ReplaySpan span = buffer.Span();
  EXPECT_EQ(span.firstWallMs, 18'000);  // the key frame before 30 s - 10 s
  EXPECT_EQ(span.lastWallMs, 30'000);
  EXPECT_EQ(span.groups, 5u);
  EXPECT_EQ(span.packets, 13u);
  EXPECT_EQ(buffer.MemoryBytes(), 13 * (Unit(false).size() + kReplayPacketOverhead) +
                                      5 * (Unit(true).size() - Unit(false).size()));
  EXPECT_EQ(pool.UsedBytes(), buffer.MemoryBytes());
}

TEST(ReplayBufferTest, ReadStartsAtTheKeyFrameBeforeTheTime) {
  ReplayMemoryPool pool(1 << 30);
  FakeClock clock;
  ReplayBuffer buffer(pool, 60'000, clock.Function());
  buffer.OnDescription({ReplayCodec::kH264, 160, 128, 25});
  for (int64_t t = 0; t < 12'000; t += 1000) Push(buffer, clock, t, t % 4000 == 0);

  struct Case {
    int64_t from, to;
    int64_t firstWall, lastWall;
    size_t packets;
  };
  const Case cases[] = {
      {5500, 9000, 4000, 9000, 6},     // from the key frame at 4 s
      {8000, 8000, 8000, 8000, 1},     // exactly on a key frame
      {-5000, 2500, 0, 2000, 3},       // before everything kept: from the first
      {10'000, 99'000, 8000, 11'000, 4},
  };
  for (const Case& c : cases) {
    const ReplaySlice slice = buffer.Read(c.from, c.to);
    ASSERT_EQ(slice.packets.size(), c.packets) << c.from << ".." << c.to;
    EXPECT_EQ(slice.FirstWallMs(), c.firstWall);
    EXPECT_EQ(slice.LastWallMs(), c.lastWall);
    EXPECT_TRUE(slice.packets.front().key);
    ASSERT_TRUE(slice.parameterSets);
    EXPECT_EQ(slice.parameterSets->size(), 15u);  // start codes of four bytes
  }
  EXPECT_TRUE(buffer.Read(9000, 8000).Empty());
  EXPECT_EQ(buffer.ReadLast(2500).FirstWallMs(), 8000);
}

TEST(ReplayBufferTest, MediaTimeFollowsTimeStampsAndBridgesResets) {
  ReplayMemoryPool pool(1 << 30);
  FakeClock clock;
  ReplayBuffer buffer(pool, 60'000, clock.Function());
  buffer.OnDescription({ReplayCodec::kH264, 160, 128, 25});
  const auto key = Unit(true);
  const auto next = Unit(false);
  auto push = [&](int64_t wall, uint32_t stamp, const std::vector<uint8_t>& unit) {
    clock.now = wall;
    buffer.OnPacket(unit.data(), unit.size(), stamp);
  };
  push(1000, 5000, key);
  push(1045, 5040, next);        // arrival jitter: the time stamps' step counts
  push(1080, 5080, next);
  push(2080, 0, key);            // the source restarted its time stamps
  buffer.OnEnd();
  push(9080, 77, next);          // after an end: waits for a key frame
  push(9100, 0xFFFFFFF0u, key);  // a new attempt: bridged by the wall clock
  push(9140, 0x18, next);        // a step over the 32-bit wrap is small
  const ReplaySlice slice = buffer.Read(0, 99'999);
  std::vector<int64_t> media;
  for (const ReplayPacket& p : slice.packets) media.push_back(p.mediaMs - slice.packets[0].mediaMs);
  EXPECT_EQ(media, (std::vector<int64_t>{0, 40, 80, 1080, 8100, 8140}));
}

TEST(ReplayBufferTest, AnotherCodecStartsAfresh) {
  ReplayMemoryPool pool(1 << 30);
  FakeClock clock;
  ReplayBuffer buffer(pool, 60'000, clock.Function());
  buffer.OnDescription({ReplayCodec::kH264, 160, 128, 25});
  Push(buffer, clock, 0, true);
  buffer.OnDescription({ReplayCodec::kH264, 320, 240, 25});  // the same codec keeps what is there
  EXPECT_EQ(buffer.Span().packets, 1u);
  buffer.OnDescription({ReplayCodec::kH265, 320, 240, 25});
  EXPECT_TRUE(buffer.Span().Empty());
  EXPECT_EQ(pool.UsedBytes(), 0u);
  buffer.OnDescription({ReplayCodec::kOther, 320, 240, 25});  // MJPEG is left out
  Push(buffer, clock, 40, true);
  EXPECT_TRUE(buffer.Span().Empty());
  EXPECT_EQ(buffer.Info().codec, ReplayCodec::kOther);
}

// The shared budget: each row feeds packets to two buffers in time order and
// names the groups (by start time) each keeps afterwards.
TEST(ReplayMemoryPoolTest, OldestGroupOfAnyBufferGoesFirst) {
  const size_t unit = Unit(true, 1000 - 15 - 4 - kReplayPacketOverhead).size() + kReplayPacketOverhead;
  ASSERT_EQ(unit, 1000u);  // key frames and others cost the same below
  struct Feed {
    int buffer;  // 0 or 1
    int64_t at;
    bool key;
  };
  struct Case {
    const char* name;
    size_t limit;
    std::vector<Feed> feeds;
    std::vector<int64_t> keptA, keptB;
  };
  const Case cases[] = {
      {"under the limit nothing goes", 4000,
       {{0, 0, true}, {1, 1, true}, {0, 2, false}, {1, 3, false}}, {0}, {1}},
      {"the older buffer's group goes", 3000,
       {{0, 0, true}, {0, 10, true}, {1, 20, true}, {1, 30, false}}, {10}, {20}},
      {"the other buffer's older group goes", 3000,
       {{1, 0, true}, {0, 10, true}, {0, 20, true}, {0, 30, true}}, {10, 20, 30}, {}},
      {"a whole group goes, not a packet", 4000,
       {{0, 0, true}, {0, 1, false}, {0, 2, false}, {1, 3, true}, {1, 4, true}}, {}, {3, 4}},
      {"the group being filled goes last; then the next key frame starts again", 1000,
       {{0, 0, true}, {0, 1, false}, {0, 2, false}, {0, 3, true}}, {3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayMemoryPool pool(c.limit);
    FakeClock clock;
    ReplayBuffer a(pool, 3'600'000, clock.Function());
    ReplayBuffer b(pool, 3'600'000, clock.Function());
    ReplayBuffer* buffers[] = {&a, &b};
    for (ReplayBuffer* buffer : buffers) buffer->OnDescription({ReplayCodec::kH264, 16, 16, 25});
    for (const Feed& feed : c.feeds) {
      const size_t fill = 1000 - kReplayPacketOverhead - 4 - (feed.key ? 15 : 0);
      Push(*buffers[feed.buffer], clock, feed.at, feed.key, fill);
    }
    auto starts = [](const ReplayBuffer& buffer) {
      std::vector<int64_t> kept;
      for (const ReplayPacket& p : buffer.Read(INT64_MIN, INT64_MAX).packets) {
        if (p.key) kept.push_back(p.wallMs);
      }
      return kept;
    };
    EXPECT_EQ(starts(a), c.keptA);
    EXPECT_EQ(starts(b), c.keptB);
    EXPECT_LE(pool.UsedBytes(), c.limit);
    EXPECT_EQ(pool.UsedBytes(), a.MemoryBytes() + b.MemoryBytes());
  }
}

TEST(ReplayMemoryPoolTest, ABufferThatGoesGivesItsMemoryBack) {
  ReplayMemoryPool pool(1 << 20);
  FakeClock clock;
  {
    ReplayBuffer buffer(pool, 60'000, clock.Function());
    buffer.OnDescription({ReplayCodec::kH264, 16, 16, 25});
    Push(buffer, clock, 0, true);
    EXPECT_GT(pool.UsedBytes(), 0u);
    EXPECT_EQ(pool.Buffers(), 1u);
  }
  EXPECT_EQ(pool.UsedBytes(), 0u);
  EXPECT_EQ(pool.Buffers(), 0u);
}

// Four streams feeding their buffers while readers read and the pool evicts
// across them (run under ThreadSanitizer).
TEST(ReplayMemoryPoolTest, StreamsAndReadersOnTheirOwnThreads) {
  ReplayMemoryPool pool(64 * 1024);
  std::vector<std::unique_ptr<ReplayBuffer>> buffers;
  for (int i = 0; i < 4; ++i) buffers.push_back(std::make_unique<ReplayBuffer>(pool, 60'000));
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (auto& buffer : buffers) {
    threads.emplace_back([&buffer] {
      buffer->OnDescription({ReplayCodec::kH264, 16, 16, 25});
      for (uint32_t i = 0; i < 2000; ++i) {
        const auto unit = Unit(i % 10 == 0, 500);
        buffer->OnPacket(unit.data(), unit.size(), i * 40);
      }
      buffer->OnEnd();
    });
  }
  std::thread reader([&] {
    while (!done.load()) {
      for (auto& buffer : buffers) {
        const ReplaySlice slice = buffer->ReadLast(1000);
        if (!slice.Empty()) {
          EXPECT_TRUE(slice.packets.front().key);
        }
        (void)buffer->Span();
      }
    }
  });
  for (auto& thread : threads) thread.join();
  done = true;
  reader.join();
  EXPECT_LE(pool.UsedBytes(), pool.LimitBytes());
  size_t sum = 0;
  for (auto& buffer : buffers) sum += buffer->MemoryBytes();
  EXPECT_EQ(sum, pool.UsedBytes());
}

}  // namespace
}  // namespace tolvik
