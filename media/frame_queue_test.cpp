#include "media/frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel.h"

namespace tolvik {
namespace {

// A play thread that pops frames until asked to stop, like the real one, and
// counts what it got.
class PoppingThread : public FramePlayThread {
 public:
  explicit PoppingThread(FrameQueue& queue) : queue_(queue) {}
  ~PoppingThread() override {
    RequestStop();
    WaitForExit();
  }
  int Run() override {
    std::vector<uint8_t> buffer(kPlayFrameBufferSize);
    while (!StopRequested()) {
      int32_t length = 0;
      uint32_t stamp = 0;
      if (queue_.PopFrame(buffer.data(), kPlayFrameBufferSize, &length, &stamp) > 0) {
        popped.fetch_add(1);
      } else {
        SleepMs(1);
      }
    }
    return 0;
  }
  void ResetPlayState() override { resets.fetch_add(1); }
  std::atomic<int> popped{0};
  std::atomic<int> resets{0};

 private:
  FrameQueue& queue_;
};

std::vector<uint8_t> Bytes(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

int Pop(FrameQueue& queue, std::vector<uint8_t>* out = nullptr, uint32_t* stamp = nullptr,
        int32_t capacity = kPlayFrameBufferSize) {
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  int32_t length = -7;
  uint32_t ts = 0;
  int result = queue.PopFrame(buffer.data(), capacity, &length, &ts);
  if (result > 0 && out) out->assign(buffer.begin(), buffer.begin() + length);
  if (stamp) *stamp = ts;
  return result;
}

SystemPacket Mode(int8_t mode, uint32_t bitRate = 0) {
  SystemPacket packet;
  packet.streamMode = mode;
  packet.bitRateReceived = bitRate;
  return packet;
}

TEST(FrameQueueTest, FramesComeOutOldestFirstWithStampsAndBytes) {
  FrameQueue queue;
  queue.SetSystemPacket(Mode(1));
  auto a = Bytes(10, 1), b = Bytes(20, 2);
  ASSERT_EQ(queue.InserMsg(a.data(), 10, 100), 1);
  ASSERT_EQ(queue.InserMsg(b.data(), 20, 140), 1);
  EXPECT_EQ(queue.GetFrameCount(), 2);
  EXPECT_EQ(queue.QueuedBytes(), 30u);
  std::vector<uint8_t> out;
  uint32_t stamp = 0;
  EXPECT_EQ(Pop(queue, &out, &stamp), 10);
  EXPECT_EQ(out, a);
  EXPECT_EQ(stamp, 100u);
  EXPECT_EQ(Pop(queue, &out, &stamp), 20);
  EXPECT_EQ(out, b);
  EXPECT_EQ(stamp, 140u);
  EXPECT_EQ(queue.QueuedBytes(), 0u);
  EXPECT_EQ(Pop(queue), -1);
}

TEST(FrameQueueTest, FrameLongerThanCapacityStaysAtHeadUntilFlush) {
  FrameQueue queue;
  queue.SetSystemPacket(Mode(1));
  auto big = Bytes(kPlayFrameBufferSize + 1, 9);
  ASSERT_EQ(queue.InserMsg(big.data(), static_cast<int32_t>(big.size()), 0), 1);
  EXPECT_EQ(Pop(queue), 0);
  EXPECT_EQ(Pop(queue), 0);
  EXPECT_EQ(queue.GetFrameCount(), 1);
  queue.Flush();
  EXPECT_EQ(queue.GetFrameCount(), 0);
  EXPECT_EQ(queue.QueuedBytes(), big.size()) << "a flush leaves the byte count to Reset";
  queue.Reset();
  EXPECT_EQ(queue.QueuedBytes(), 0u);
}

TEST(FrameQueueTest, EmptyPopSetsBufferingOnlyInModeZero) {
  FrameQueue queue;
  auto a = Bytes(4, 1);
  for (int8_t mode : {int8_t{0}, int8_t{1}}) {
    queue.SetSystemPacket(Mode(mode));
    queue.InserMsg(a.data(), 4, 0);
    ASSERT_EQ(Pop(queue), 4);
    EXPECT_FALSE(queue.IsBuffering());
    EXPECT_EQ(Pop(queue), -1);
    EXPECT_EQ(queue.IsBuffering(), mode == 0) << int(mode);
  }
}

TEST(FrameQueueTest, ModeTwoWaitsUntilBufferPercentSeesEnoughBuffered) {
  FrameQueue queue({}, nullptr, FrameQueueSettings{1000, {}});
  SystemPacket packet = Mode(2, 8000);
  packet.bitRate = 8000;  // 8000 + 8000 bit/s: 2000 bytes per second
  queue.SetSystemPacket(packet);
  auto frame = Bytes(1000, 3);
  queue.InserMsg(frame.data(), 1000, 0);
  queue.InserMsg(frame.data(), 1000, 40);
  EXPECT_EQ(Pop(queue), -1) << "buffering after reset";
  EXPECT_EQ(queue.GetBufferPercent(), 100);  // 2000 bytes = 1000 ms, not above
  EXPECT_EQ(Pop(queue), -1);
  queue.InserMsg(frame.data(), 100, 80);  // 1050 ms
  EXPECT_EQ(queue.GetBufferPercent(), 100);
  EXPECT_EQ(Pop(queue), 1000);
}

TEST(FrameQueueTest, BufferPercentEdgeCases) {
  {
    FrameQueue queue;  // no buffer time
    queue.SetSystemPacket(Mode(1, 8));
    auto frame = Bytes(100, 1);
    queue.InserMsg(frame.data(), 100, 0);
    EXPECT_EQ(queue.GetBufferPercent(), 0);
  }
  const FrameQueueSettings tenSeconds{10000, {}};
  {
    FrameQueue queue({}, nullptr, tenSeconds);
    SystemPacket packet = Mode(1, 8);  // 8 kbit/s as received
    packet.bitRate = 8000;
    queue.SetSystemPacket(packet);
    auto frame = Bytes(2004, 1);
    queue.InserMsg(frame.data(), 2004, 0);
    // 2004 * 8000 / 8008 = 2001 ms (truncated) of 10000.
    EXPECT_EQ(queue.GetBufferPercent(), 20);
    EXPECT_EQ(queue.BufferedDuration(), 2001u);
    queue.SetSystemPacket(Mode(1, 0));
    queue.InserMsg(frame.data(), 2004, 0);
    EXPECT_EQ(queue.GetBufferPercent(), 20) << "no rate keeps the last duration";
  }
  {
    FrameQueue queue({}, nullptr, tenSeconds);
    SystemPacket packet = Mode(2, 1000);  // 1000 + 1000000 bit/s
    packet.bitRate = 1000000;
    queue.SetSystemPacket(packet);
    auto frame = Bytes(600000, 1);  // 600000 * 8000 does not fit 32 bits
    queue.InserMsg(frame.data(), 600000, 0);
    EXPECT_EQ(queue.GetBufferPercent(), 47);  // 4795 ms of 10000
    EXPECT_EQ(queue.BufferedDuration(), 4795u);
  }
}

// Whether a frame counts as large is kept on the frame but read by nothing
// outside the queue; what is observable is the byte count and the drop.
TEST(FrameQueueTest, QueuedBytesCountEveryFrameAndAFailedAllocationDropsOnlyThatFrame) {
  FrameQueue queue;
  queue.SetSystemPacket(Mode(1));
  auto frame = Bytes(6145, 1);
  queue.InserMsg(frame.data(), 6144, 0);
  queue.InserMsg(frame.data(), 6145, 0);
  queue.FailNextAllocations(1);
  EXPECT_EQ(queue.InserMsg(frame.data(), 10, 0), 0);
  EXPECT_EQ(queue.GetFrameCount(), 2);
  EXPECT_EQ(queue.QueuedBytes(), 6144u + 6145u);
  EXPECT_EQ(queue.InserMsg(frame.data(), 10, 0), 1);
  EXPECT_EQ(queue.QueuedBytes(), 6144u + 6145u + 10u);
}

// A handed-out frame's allocation takes the next frames that fit it (no
// allocation, so the failing seam does not hit them), each with exactly its
// own bytes; a frame too large for every spare allocates again.
TEST(FrameQueueTest, HandedOutAllocationsAreReusedForFramesThatFit) {
  FrameQueue queue;
  queue.SetSystemPacket(Mode(1));
  auto big = Bytes(3000, 1), small = Bytes(100, 2), larger = Bytes(9000, 3);
  ASSERT_EQ(queue.InserMsg(big.data(), 3000, 40), 1);
  ASSERT_EQ(Pop(queue), 3000);
  queue.FailNextAllocations(1);
  ASSERT_EQ(queue.InserMsg(small.data(), 100, 80), 1);
  std::vector<uint8_t> out;
  uint32_t stamp = 0;
  ASSERT_EQ(Pop(queue, &out, &stamp), 100);
  EXPECT_EQ(out, small);
  EXPECT_EQ(stamp, 80u);
  EXPECT_EQ(queue.InserMsg(larger.data(), 9000, 120), 0);
  EXPECT_EQ(queue.InserMsg(larger.data(), 9000, 120), 1);
  ASSERT_EQ(Pop(queue, &out), 9000);
  EXPECT_EQ(out, larger);
  EXPECT_EQ(queue.QueuedBytes(), 0u);
}

// With every spare place taken by small allocations, a larger handed-out one
// replaces the smallest: the next large frame (a key frame) needs no
// allocation either.
TEST(FrameQueueTest, SparesKeepTheLargestAllocations) {
  FrameQueue queue;
  queue.SetSystemPacket(Mode(1));
  auto small = Bytes(100, 2), large = Bytes(20000, 5);
  for (size_t i = 0; i < kSpareFrames; ++i) ASSERT_EQ(queue.InserMsg(small.data(), 100, 0), 1);
  for (size_t i = 0; i < kSpareFrames; ++i) ASSERT_EQ(Pop(queue), 100);
  ASSERT_EQ(queue.InserMsg(large.data(), 20000, 0), 1);
  ASSERT_EQ(Pop(queue), 20000);
  queue.FailNextAllocations(1);
  EXPECT_EQ(queue.InserMsg(large.data(), 20000, 40), 1);
  std::vector<uint8_t> out;
  ASSERT_EQ(Pop(queue, &out), 20000);
  EXPECT_EQ(out, large);
}

TEST(FrameQueueTest, ChangedDescriptionIsToldOnce) {
  int told = 0;
  FrameQueue queue({}, nullptr, FrameQueueSettings{0, [&told] { ++told; }});
  SystemPacket packet = Mode(1);
  packet.width = 352;
  queue.SetSystemPacket(packet);
  queue.ApplySystemPacket();  // the clock takes the first one
  queue.SetSystemPacket(packet);
  queue.ApplySystemPacket();
  EXPECT_EQ(told, 0);
  packet.bitRateReceived = 99;  // not a playback difference
  queue.SetSystemPacket(packet);
  queue.ApplySystemPacket();
  EXPECT_EQ(told, 0);
  packet.width = 704;
  queue.SetSystemPacket(packet);
  queue.ApplySystemPacket();
  queue.SetSystemPacket(packet);
  queue.ApplySystemPacket();
  EXPECT_EQ(told, 1);
}

TEST(FrameQueueTest, PlayThreadStartsOnWakeAndResetStopsIt) {
  PoppingThread* thread = nullptr;
  FrameQueue queue([&](FrameQueue& q) {
    auto made = std::make_unique<PoppingThread>(q);
    thread = made.get();
    return made;
  });
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->resets.load(), 1);
  EXPECT_FALSE(thread->IsRunning());
  queue.SetSystemPacket(Mode(1));
  auto frame = Bytes(100, 5);
  for (int i = 0; i < 20; ++i) {
    queue.InserMsg(frame.data(), 100, i);
    queue.WakeVideoThread();
  }
  for (int i = 0; i < 2000 && thread->popped.load() < 20; ++i) SleepMs(1);
  EXPECT_EQ(thread->popped.load(), 20);
  queue.Reset();
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_EQ(thread->resets.load(), 2);
  queue.InserMsg(frame.data(), 100, 0);
  EXPECT_FALSE(thread->IsRunning()) << "only WakeVideoThread starts it again";
  queue.WakeVideoThread();
  for (int i = 0; i < 2000 && thread->popped.load() < 21; ++i) SleepMs(1);
  EXPECT_EQ(thread->popped.load(), 21);
  EXPECT_TRUE(thread->IsRunning()) << "the thread keeps popping until it is stopped";
}

// The receive thread inserts and flushes while the play thread pops: every
// frame is either handed out once, in order, or discarded by a flush, and the
// counts end at zero.
// The play thread sleeps on an empty queue until a frame arrives or it is
// told to stop; either wakes it long before the wait's bound.
TEST(FrameQueueTest, WaitForFrameWakesOnArrivalAndOnStop) {
  struct Case {
    const char* name;
    bool insert;  // else: the waiter is told to stop
    bool frameQueued;
  };
  for (const Case& c : {Case{"a frame arrives", true, true}, Case{"stop", false, false}}) {
    FrameQueue queue;
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};
    bool got = !c.frameQueued;
    const int64_t start = MonotonicMs();
    std::thread waiter([&] {
      got = queue.WaitForFrame(60000, [&] { return stop.load(); });
      returned = true;
    });
    SleepMs(20);
    EXPECT_FALSE(returned.load()) << c.name << ": nothing queued yet";
    const uint8_t unit[4] = {0, 0, 0, 1};
    if (c.insert) {
      queue.InserMsg(unit, sizeof unit, 40);
    } else {
      stop = true;
      queue.WakeWaiters();
    }
    waiter.join();
    EXPECT_EQ(got, c.frameQueued) << c.name;
    EXPECT_LT(MonotonicMs() - start, 30000) << c.name << ": woken, not timed out";
  }
  FrameQueue queue;
  const uint8_t unit[4] = {0, 0, 0, 1};
  queue.InserMsg(unit, sizeof unit, 40);
  EXPECT_TRUE(queue.WaitForFrame(60000, {})) << "a queued frame: no wait at all";
}

TEST(FrameQueueTest, ConcurrentInsertPopFlushLoseNothingAndCountEveryByte) {
  constexpr uint32_t kFrames = 2000;
  constexpr uint32_t kFlushEvery = 100;  // a flush before frames 100, 200, ...
  FrameQueue queue;
  queue.SetSystemPacket(Mode(1));
  std::atomic<bool> done{false};
  std::vector<uint32_t> popped;
  std::thread consumer([&] {
    std::vector<uint8_t> buffer(kPlayFrameBufferSize);
    int32_t length;
    uint32_t stamp;
    while (!done.load() || queue.GetFrameCount() > 0) {
      if (queue.PopFrame(buffer.data(), kPlayFrameBufferSize, &length, &stamp) > 0) {
        uint32_t index;
        std::memcpy(&index, buffer.data(), sizeof index);
        EXPECT_EQ(stamp, index);
        EXPECT_EQ(length, static_cast<int32_t>(4 + index % 60));
        popped.push_back(index);
      }
    }
  });
  int inserted = 0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    if (i > 0 && i % kFlushEvery == 0) queue.Flush();
    auto frame = Bytes(4 + i % 60, 0);
    std::memcpy(frame.data(), &i, sizeof i);
    inserted += queue.InserMsg(frame.data(), static_cast<int32_t>(frame.size()), i);
    if (i % 25 == 0) SleepMs(1);  // lets the consumer catch up now and then
  }
  done.store(true);
  consumer.join();

  ASSERT_EQ(inserted, static_cast<int>(kFrames));
  std::vector<bool> wasPopped(kFrames, false);
  for (size_t k = 0; k < popped.size(); ++k) {
    ASSERT_LT(popped[k], kFrames);
    if (k > 0) {
      ASSERT_LT(popped[k - 1], popped[k]) << "oldest first, each frame once";
    }
    wasPopped[popped[k]] = true;
  }
  // A flush discards what is queued at that moment, so each run of frames not
  // handed out ends right before a flush.
  size_t flushed = 0;
  uint32_t flushedBytes = 0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    if (wasPopped[i]) continue;
    ++flushed;
    flushedBytes += 4 + i % 60;
    bool runGoesOn = i + 1 < kFrames && !wasPopped[i + 1];
    bool flushFollows = (i + 1) % kFlushEvery == 0 && i + 1 < kFrames;
    EXPECT_TRUE(runGoesOn || flushFollows) << "frame " << i << " vanished";
  }
  EXPECT_EQ(popped.size() + flushed, kFrames);
  EXPECT_EQ(queue.GetFrameCount(), 0);
  // Pops take their bytes off the count; a flush leaves its bytes until Reset.
  EXPECT_EQ(queue.QueuedBytes(), flushedBytes);
  queue.Reset();
  EXPECT_EQ(queue.QueuedBytes(), 0u);
}

}  // namespace
}  // namespace tolvik
