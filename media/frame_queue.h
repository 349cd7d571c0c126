// The hand-over point between the receive thread and the picture side of one
// live stream: queued compressed frames (oldest first), the stream
// description, the buffering state, and the play thread that consumes the queue.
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
#include "protocol/frame_sink.h"
#include "protocol/stream_types.h"
#include "shell/lock.h"
#include "shell/worker_thread.h"

namespace tolvik {

class FrameQueue;

// The thread that consumes a FrameQueue. The queue starts it on the first frame
// (WakeVideoThread), stops it on Reset, and calls ResetPlayState while it is
// stopped so that the next frame it gets is treated as the first of a stream.
class FramePlayThread : public WorkerThread {
 public:
  virtual void ResetPlayState() {}
};

// Creates the queue's play thread (not started), given the queue it consumes.
using PlayThreadFactory = std::function<std::unique_ptr<FramePlayThread>(FrameQueue&)>;

// The stream's play clock as the queue sees it: whether it holds a stream
// description, giving it one, forgetting it, and its play position.
class FrameQueueClock {
 public:
  virtual ~FrameQueueClock() = default;
  virtual bool HasSystemPacket() = 0;
  virtual void SetSystemPacket(const SystemPacket& packet) = 0;
  virtual void Reset() = 0;
  virtual int32_t GetPosition() = 0;
};

// Handed-out frames kept for reuse (the largest allocations), so that a
// steady stream allocates nothing per frame; a frame whose allocation is
// larger than the second bound is freed instead of kept.
constexpr size_t kSpareFrames = 4;
constexpr int32_t kMaxSpareCapacity = 131072;

// The play thread's fixed frame buffer size.
constexpr int32_t kPlayFrameBufferSize = 30720;

// What a queue is told when it is made: how long a stream in stream mode 2
// buffers before it plays ("buffertime" of the configuration, in ms), and
// whom to tell, on the thread that hands on descriptions, when the running
// stream's description changes in what the player depends on.
struct FrameQueueSettings {
  uint32_t bufferTimeMs = 0;
  std::function<void()> descriptionChanged;
};

class FrameQueue : public FrameSink {
 public:
  // `makePlayThread` may be empty (no play thread: frames wait to be popped by
  // whoever calls PopFrame). `clock` may be null: the queue then keeps its own
  // clock state, which only records whether a description was handed on.
  explicit FrameQueue(PlayThreadFactory makePlayThread = {}, FrameQueueClock* clock = nullptr,
                      FrameQueueSettings settings = {});
  ~FrameQueue() override;
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // FrameSink.
  int InserMsg(const uint8_t* data, int32_t length, uint32_t timeStamp) override;
  void WakeVideoThread() override;
  int GetFrameCount() override;
  void Flush() override;
  void Reset() override;
  void SetSystemPacket(const SystemPacket& packet) override;
  void ApplySystemPacket() override;
  int GetBufferPercent() override;
  void ResetClock() override;
  int32_t GetPlayPosition() override;

  // Hands out the oldest frame: its length (with `*outLength` and
  // `*outTimeStamp` filled and the bytes copied into `buffer`); 0 when it is
  // longer than `capacity` (it stays queued); -1 when nothing may be handed
  // out now (empty queue, or buffering in stream mode 2).
  int PopFrame(uint8_t* buffer, int32_t capacity, int32_t* outLength, uint32_t* outTimeStamp);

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
  FramePlayThread* PlayThread() { return m_pVideoThread.get(); }
  // Test seam: makes the next payload allocations fail (count of failures;
  // a frame that fits a spare allocation needs none).
  void FailNextAllocations(int count) { failAllocations_.store(count); }

 private:
  void StopPlayThread();
  // A frame record with room for `length` payload bytes: a spare one when one
  // fits, else a new allocation (null when that fails). Under listLock_.
  std::unique_ptr<MediaFrame> FrameWithRoom(int32_t length);

  FrameList list_;
  std::vector<std::unique_ptr<MediaFrame>> spare_;  // under listLock_
  Lock listLock_;
  Lock controlLock_;
  Lock countLock_;
  Lock flushLock_;
  Lock packetLock_;  // current and previous description; taken last
  Lock wakeLock_;    // serialises starting the play thread
  std::atomic<int> count_{0};
  std::atomic<uint32_t> queuedBytes_{0};
  std::atomic<uint32_t> bufferTime_{0};
  std::atomic<uint32_t> bufferedDuration_{0};
  std::atomic<bool> buffering_{true};
  SystemPacket current_;
  SystemPacket previous_;
  const FrameQueueSettings settings_;
  std::unique_ptr<FrameQueueClock> ownClock_;
  FrameQueueClock* clock_;
  std::unique_ptr<FramePlayThread> m_pVideoThread;
  std::atomic<int> failAllocations_{0};
  // The play thread waits here for the next frame instead of polling.
  std::mutex arrivalMutex_;
  std::condition_variable arrival_;
};

}  // namespace tolvik
