#include "media/frame_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/kernel.h"
#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

// Clock state of a queue that was given no play clock.
class OwnClock : public FrameQueueClock {
 public:
  bool HasSystemPacket() override { return has_.load(); }
  void SetSystemPacket(const SystemPacket&) override { has_.store(true); }

 private:
  std::atomic<bool> has_{false};
};

}  // namespace

FrameQueue::FrameQueue(FrameQueueClock* clock, FrameQueueSettings settings)
    : settings_(std::move(settings)), clock_(clock) {
  if (!clock_) {
    ownClock_ = std::make_unique<OwnClock>();
    clock_ = ownClock_.get();
  }
  Reset();
}

FrameQueue::~FrameQueue() { Flush(); }

std::unique_ptr<MediaFrame> FrameQueue::FrameWithRoom(int32_t length) {
  // The smallest spare that fits, so that the large ones stay for large frames.
  auto best = spare_.end();
  for (auto it = spare_.begin(); it != spare_.end(); ++it) {
    if ((*it)->capacity >= length &&
        (best == spare_.end() || (*it)->capacity < (*best)->capacity)) {
      best = it;
    }
  }
  if (best != spare_.end()) {
    std::unique_ptr<MediaFrame> frame = std::move(*best);
    spare_.erase(best);
    return frame;
  }
  auto frame = std::make_unique<MediaFrame>();
  int failures = failAllocations_.load();
  if (failures > 0) {
    failAllocations_.store(failures - 1);
    return nullptr;
  }
  // Rounded up to whole 4 KiB, so that the next frames of about the same
  // size fit the allocation when it comes back as a spare.
  const int32_t capacity =
      length < kMaxSpareCapacity ? (length / 4096 + 1) * 4096 : (length > 0 ? length : 1);
  frame->buffer = AllocateUnitBuffer(capacity);
  if (!frame->buffer) return nullptr;
  frame->capacity = capacity;
  return frame;
}

int FrameQueue::InserMsg(const uint8_t* data, int32_t length, uint32_t timeStamp,
                         int64_t arrivalUs, bool lost) {
  if (length < 0 || (length > 0 && !data)) return 0;
  if (arrivalUs == 0) arrivalUs = MonotonicUs();
  {
    ScopedLock guard(listLock_);
    std::unique_ptr<MediaFrame> frame = FrameWithRoom(length);
    if (!frame) {
      GetLog().LogWrite(kLogError, "InserMsg() new fail.");
      // The frames after it may refer to it: the next one counts as lost.
      dropped_ = true;
      return 0;
    }
    frame->timeStamp = timeStamp;
    frame->arrivalUs = arrivalUs;
    frame->lost = lost || dropped_;
    dropped_ = false;
    frame->large = length > kLargeFrameThreshold ? 1 : 0;
    frame->taken = 0;
    frame->takenMarker = 0;
    // The one copy on the frame's way from the source to the decoder.
    frame->Fill(data, length);
    copiedBytes_.fetch_add(static_cast<uint64_t>(length));
    list_.Append(std::move(frame));
    count_.store(list_.Count());
    queuedBytes_.fetch_add(static_cast<uint32_t>(length));
  }
  // After the list is released: a woken play thread takes the frame at once
  // instead of waiting for the list here.
  WakeWaiters();
  return 1;
}

int FrameQueue::InsertPacket(const StreamPacket& packet) {
  if (packet.dropsBacklog && GetFrameCount() > kMaxBacklogFrames) Flush();
  receivedFrames_.fetch_add(1);
  if (packet.lost > 0) lostPackets_.fetch_add(static_cast<uint64_t>(packet.lost));
  return InserMsg(packet.data, packet.length, packet.timeStamp, packet.arrivalUs, packet.lost > 0);
}

bool FrameQueue::WaitForFrame(int ms, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(arrivalMutex_);
  return arrival_.wait_for(lock, std::chrono::milliseconds(ms),
                           [this, &done] { return count_.load() > 0 || (done && done()); }) &&
         count_.load() > 0;
}

void FrameQueue::WakeWaiters() {
  // Taken and released so that a waiter between its check and its sleep
  // cannot miss the change.
  { std::lock_guard<std::mutex> guard(arrivalMutex_); }
  arrival_.notify_all();
}

int FrameQueue::PopFrame(std::unique_ptr<MediaFrame>* out) {
  ScopedLock guard(listLock_);
  int8_t mode;
  {
    ScopedLock packetGuard(packetLock_);
    mode = current_.streamMode;
  }
  if (buffering_.load() && mode == 2) return -1;
  if (list_.Empty()) {
    if (mode == 0) {
      bufferedDuration_.store(0);
      buffering_.store(true);
    }
    return -1;
  }
  std::unique_ptr<MediaFrame> frame = list_.TakeFront();
  count_.store(list_.Count());
  frame->taken = 1;
  frame->takenMarker = 1;
  const int32_t length = frame->length;
  queuedBytes_.fetch_sub(static_cast<uint32_t>(length));
  buffering_.store(false);
  *out = std::move(frame);
  return length;
}

void FrameQueue::GiveBack(std::unique_ptr<MediaFrame> used) {
  // A buffer the decoder still holds goes when the decoder lets go of it.
  if (!used || !used->Reusable() || used->capacity > kMaxSpareCapacity) return;
  ScopedLock guard(listLock_);
  // The spares keep the largest allocations: a stream's key frames then find
  // room too, and a steady stream allocates nothing at all.
  if (spare_.size() < kSpareFrames) {
    spare_.push_back(std::move(used));
    return;
  }
  auto smallest =
      std::min_element(spare_.begin(), spare_.end(),
                       [](const auto& a, const auto& b) { return a->capacity < b->capacity; });
  if ((*smallest)->capacity < used->capacity) *smallest = std::move(used);
}

int FrameQueue::GetFrameCount() {
  ScopedLock guard(countLock_);
  return count_.load();
}

void FrameQueue::Flush() {
  ScopedLock flushGuard(flushLock_);
  ScopedLock listGuard(listLock_);
  list_.Clear();
  count_.store(0);
}

void FrameQueue::Reset() {
  ScopedLock guard(controlLock_);
  Flush();
  buffering_.store(true);
  queuedBytes_.store(0);
  bufferTime_.store(settings_.bufferTimeMs);
  bufferedDuration_.store(0);
}

void FrameQueue::SetSystemPacket(const SystemPacket& packet) {
  ScopedLock guard(packetLock_);
  current_ = packet;
}

void FrameQueue::ApplySystemPacket() {
  SystemPacket current;
  SystemPacket previous;
  {
    ScopedLock guard(packetLock_);
    current = current_;
    previous = previous_;
    previous_ = current_;
  }
  if (clock_->HasSystemPacket()) {
    if (PlaybackDescriptionDiffers(current, previous)) {
      GetLog().LogWrite(kLogMessage, "system packet has changed");
      if (settings_.descriptionChanged) settings_.descriptionChanged();
    }
  } else {
    clock_->SetSystemPacket(current);
  }
}

int FrameQueue::GetBufferPercent() {
  SystemPacket current = GetCurrentSystemPacket();
  uint32_t rate = current.bitRateReceived + current.bitRate;
  uint32_t bufferTime = bufferTime_.load();
  if (rate != 0) {
    // 64-bit: a queue over 536870 bytes would overflow the product in 32 bits.
    uint32_t duration = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{queuedBytes_.load()} * 8000u / rate, UINT32_MAX));
    bufferedDuration_.store(duration);
    if (duration > bufferTime) buffering_.store(false);
  }
  if (bufferTime == 0) return 0;
  uint32_t percent = bufferedDuration_.load() * 100u / bufferTime;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

SystemPacket FrameQueue::GetCurrentSystemPacket() {
  ScopedLock guard(packetLock_);
  return current_;
}

}  // namespace tolvik
