#include "media/frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace tolvik {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

// Takes the oldest frame out, copies its bytes and stamp, checks that the
// decoder's padding behind them is zeroed, and gives the frame back, as the
// play thread does once the frame is decoded.
int Pop(FrameQueue& queue, std::vector<uint8_t>* out = nullptr, uint32_t* stamp = nullptr) {
  std::unique_ptr<MediaFrame> frame;
  const int result = queue.PopFrame(&frame);
  if (result < 0) return result;
  const uint8_t* bytes = frame->Data();
  if (out) out->assign(bytes, bytes + frame->length);
  if (stamp) *stamp = frame->timeStamp;
  const std::vector<uint8_t> padding(bytes + frame->length,
                                     bytes + frame->length + FramePaddingSize());
  EXPECT_EQ(padding, std::vector<uint8_t>(static_cast<size_t>(FramePaddingSize()), 0));
  queue.GiveBack(std::move(frame));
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

// A frame keeps when its last byte arrived (stamped on insertion when the
// source did not say), and the queue counts the source's frames and losses.
TEST(FrameQueueTest, FramesKeepTheirArrivalAndTheSourcesLossesAreCounted) {
  FrameQueue queue;
  queue.SetSystemPacket(Mode(1));
  auto a = Bytes(10, 1);
  StreamPacket told;
  told.data = a.data();
  told.length = 10;
  told.arrivalUs = 1234;
  told.lost = 3;
  StreamPacket unsaid = told;
  unsaid.arrivalUs = 0;
  unsaid.lost = 0;
  const int64_t before = MonotonicUs();
  ASSERT_EQ(queue.InsertPacket(told), 1);
  ASSERT_EQ(queue.InsertPacket(unsaid), 1);
  EXPECT_EQ(queue.ReceivedFrames(), 2u);
  EXPECT_EQ(queue.LostPackets(), 3u);
  std::unique_ptr<MediaFrame> frame;
  ASSERT_EQ(queue.PopFrame(&frame), 10);
  EXPECT_EQ(UnitOf(*frame).arrivalUs, 1234);
  queue.GiveBack(std::move(frame));
  ASSERT_EQ(queue.PopFrame(&frame), 10);
  EXPECT_GE(frame->arrivalUs, before);
  EXPECT_LE(frame->arrivalUs, MonotonicUs());
  queue.GiveBack(std::move(frame));
}

TEST(FrameQueueTest, FlushLeavesTheByteCountToReset) {
  FrameQueue queue;
  queue.SetSystemPacket(Mode(1));
  auto big = Bytes(40000, 9);
  ASSERT_EQ(queue.InserMsg(big.data(), static_cast<int32_t>(big.size()), 0), 1);
  queue.Flush();
  EXPECT_EQ(queue.GetFrameCount(), 0);
  EXPECT_EQ(Pop(queue), -1);
  EXPECT_EQ(queue.QueuedBytes(), big.size()) << "a flush leaves the byte count to Reset";
  queue.Reset();
  EXPECT_EQ(queue.QueuedBytes(), 0u);
}

// A frame's buffer that a decoder still holds when the frame comes back is
// never filled again: the next frame needs an allocation of its own.
TEST(FrameQueueTest, ABufferStillHeldElsewhereIsNotReused) {
  for (bool held : {false, true}) {
    FrameQueue queue;
    queue.SetSystemPacket(Mode(1));
    auto a = Bytes(100, 1);
    ASSERT_EQ(queue.InserMsg(a.data(), 100, 0), 1);
    std::unique_ptr<MediaFrame> frame;
    ASSERT_EQ(queue.PopFrame(&frame), 100);
    UnitBuffer decoderRef(held ? av_buffer_ref(frame->buffer.get()) : nullptr);
    queue.GiveBack(std::move(frame));
    queue.FailNextAllocations(1);
    EXPECT_EQ(queue.InserMsg(a.data(), 100, 40), held ? 0 : 1) << held;
  }
}

// At most 30 queued frames survive a frame that may drop the backlog; other
// frames never drop it.
TEST(FrameQueueTest, ABacklogOfMoreThanThirtyIsDroppedBeforeATypeHundredFrame) {
  struct Case {
    int queued;
    bool dropsBacklog;
    int after;
  } cases[] = {{30, true, 31}, {31, true, 1}, {31, false, 32}, {45, true, 1}};
  for (const Case& c : cases) {
    FrameQueue queue;
    auto frame = Bytes(8, 1);
    for (int i = 0; i < c.queued; ++i) queue.InserMsg(frame.data(), 8, 0);
    auto last = Bytes(8, 0x22);
    ASSERT_EQ(queue.InsertPacket(StreamPacket{last.data(), 8, 40, c.dropsBacklog}), 1);
    EXPECT_EQ(queue.GetFrameCount(), c.after) << c.queued << " " << c.dropsBacklog;
  }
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
  FrameQueue queue(nullptr, FrameQueueSettings{1000, {}});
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
    FrameQueue queue(nullptr, tenSeconds);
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
    FrameQueue queue(nullptr, tenSeconds);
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
  FrameQueue queue(nullptr, FrameQueueSettings{0, [&told] { ++told; }});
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
    while (!done.load() || queue.GetFrameCount() > 0) {
      std::unique_ptr<MediaFrame> frame;
      if (queue.PopFrame(&frame) > 0) {
        uint32_t index;
        std::memcpy(&index, frame->Data(), sizeof index);
        EXPECT_EQ(frame->timeStamp, index);
        EXPECT_EQ(frame->length, static_cast<int32_t>(4 + index % 60));
        popped.push_back(index);
        queue.GiveBack(std::move(frame));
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
