// The hand-over point between the receive thread and the picture side of one
// live stream: queued compressed frames (oldest first), the stream
// description and the buffering state. A frame is copied once, into a
// padded buffer, when it is inserted; the play thread takes it out whole
// (PopFrame hands over the record) and gives it back once decoded, so that
// its buffer serves a later frame.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/frame_list.h"
#include "media/media_frame.h"
#include "protocol/stream_sink.h"
#include "protocol/stream_types.h"
#include "shell/lock.h"

namespace tolvik {

// The stream's play clock as the queue sees it: whether it holds a stream
// description, and giving it one.
class FrameQueueClock {
 public:
  virtual ~FrameQueueClock() = default;
  virtual bool HasSystemPacket() = 0;
  virtual void SetSystemPacket(const SystemPacket& packet) = 0;
};

// Handed-out frames kept for reuse (the largest allocations), so that a
// steady stream allocates nothing per frame; a frame whose allocation is
// larger than the second bound is freed instead of kept.
constexpr size_t kSpareFrames = 4;
constexpr int32_t kMaxSpareCapacity = 131072;

// A queued backlog longer than this is dropped before a frame that may drop
// it (a device's type-100 frame).
constexpr int kMaxBacklogFrames = 30;

// What a queue is told when it is made: how long a stream in stream mode 2
// buffers before it plays ("buffertime" of the configuration, in ms), and
// whom to tell, on the thread that hands on descriptions, when the running
// stream's description changes in what the player depends on.
struct FrameQueueSettings {
  uint32_t bufferTimeMs = 0;
  std::function<void()> descriptionChanged;
};

class FrameQueue {
 public:
  // `clock` may be null: the queue then keeps its own clock state, which
  // only records whether a description was handed on.
  explicit FrameQueue(FrameQueueClock* clock = nullptr, FrameQueueSettings settings = {});
  ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // Queues a copy of one compressed frame; 1 when queued, 0 when dropped
  // (no memory: "InserMsg() new fail." in the log).
  // `arrivalUs`: MonotonicUs() of the frame's last byte (0: now); `lost`:
  // data is missing at or before it.
  int InserMsg(const uint8_t* data, int32_t length, uint32_t timeStamp, int64_t arrivalUs = 0,
               bool lost = false);
  // A source's frame: first drops a backlog of more than kMaxBacklogFrames
  // when the frame may drop it, then InserMsg.
  int InsertPacket(const StreamPacket& packet);
  // Number of queued frames.
  int GetFrameCount();
  // Discards every queued frame.
  void Flush();
  // Discards every frame and returns to buffering (the play thread must not
  // be running: its owner stops it first).
  void Reset();
  // Stores a newly received stream description, then acts on it.
  void SetSystemPacket(const SystemPacket& packet);
  void ApplySystemPacket();
  // Buffering progress 0..100; leaves buffering once the queued video
  // exceeds the buffer time.
  int GetBufferPercent();

  // Hands over the oldest frame into `*out`: its length (0 for an empty
  // frame); -1 when nothing may be handed out now (empty queue, or buffering
  // in stream mode 2).
  int PopFrame(std::unique_ptr<MediaFrame>* out);
  // Takes back a frame handed out, to fill its buffer again later.
  void GiveBack(std::unique_ptr<MediaFrame> frame);

  // For the play thread: waits until a frame is queued, `done` says true, or
  // `ms` have passed; true when a frame is queued. WakeWaiters makes a
  // waiter look at `done` again (call it after whatever `done` reads changed).
  bool WaitForFrame(int ms, const std::function<bool()>& done);
  void WakeWaiters();

  // Observers for the player and tests.
  SystemPacket GetCurrentSystemPacket();
  bool IsBuffering() const { return buffering_.load(); }
  uint32_t QueuedBytes() const { return queuedBytes_.load(); }
  uint32_t BufferedDuration() const { return bufferedDuration_.load(); }
  uint32_t BufferTime() const { return bufferTime_.load(); }
  // Payload bytes copied in since the queue was made (each frame's once).
  uint64_t CopiedBytes() const { return copiedBytes_.load(); }
  // What the source handed on since the queue was made: frames (queued or
  // not), and packets it found missing (StreamPacket::lost).
  uint64_t ReceivedFrames() const { return receivedFrames_.load(); }
  uint64_t LostPackets() const { return lostPackets_.load(); }
  // Test seam: makes the next payload allocations fail (count of failures;
  // a frame that fits a spare allocation needs none).
  void FailNextAllocations(int count) { failAllocations_.store(count); }

 private:
  // A frame record with room for `length` payload bytes: a spare one when one
  // fits, else a new allocation (null when that fails). Under listLock_.
  std::unique_ptr<MediaFrame> FrameWithRoom(int32_t length);

  FrameList list_;
  std::vector<std::unique_ptr<MediaFrame>> spare_;  // under listLock_
  bool dropped_ = false;  // a frame could not be queued; under listLock_
  Lock listLock_;
  Lock controlLock_;
  Lock countLock_;
  Lock flushLock_;
  Lock packetLock_;  // current and previous description; taken last
  std::atomic<int> count_{0};
  std::atomic<uint32_t> queuedBytes_{0};
  std::atomic<uint32_t> bufferTime_{0};
  std::atomic<uint32_t> bufferedDuration_{0};
  std::atomic<bool> buffering_{true};
  std::atomic<uint64_t> copiedBytes_{0};
  std::atomic<uint64_t> receivedFrames_{0};
  std::atomic<uint64_t> lostPackets_{0};
  SystemPacket current_;
  SystemPacket previous_;
  const FrameQueueSettings settings_;
  std::unique_ptr<FrameQueueClock> ownClock_;
  FrameQueueClock* clock_;
  std::atomic<int> failAllocations_{0};
  // The play thread waits here for the next frame instead of polling.
  std::mutex arrivalMutex_;
  std::condition_variable arrival_;
};

}  // namespace tolvik
