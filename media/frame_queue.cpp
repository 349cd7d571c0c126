#include "media/frame_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/kernel.h"
#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

// Clock state of a queue that was given no play clock.
class OwnClock : public FrameQueueClock {
 public:
  bool HasSystemPacket() override { return has_.load(); }
  void SetSystemPacket(const SystemPacket&) override { has_.store(true); }
  void Reset() override { has_.store(false); }
  int32_t GetPosition() override { return 0; }

 private:
  std::atomic<bool> has_{false};
};

}  // namespace

FrameQueue::FrameQueue(PlayThreadFactory makePlayThread, FrameQueueClock* clock,
                       FrameQueueSettings settings)
    : settings_(std::move(settings)), clock_(clock) {
  if (!clock_) {
    ownClock_ = std::make_unique<OwnClock>();
    clock_ = ownClock_.get();
  }
  if (makePlayThread) m_pVideoThread = makePlayThread(*this);
  Reset();
}

FrameQueue::~FrameQueue() {
  DebugTrace("m_pVideoThread->WaitForExit() start...");
  if (m_pVideoThread) {
    if (m_pVideoThread->IsRunning()) m_pVideoThread->RequestStop();
    m_pVideoThread->WaitForExit();
    m_pVideoThread.reset();
  }
  DebugTrace("m_pVideoThread->WaitForExit() over...");
  SleepMs(50);
  Flush();
}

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
  frame->payload.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
  if (!frame->payload) return nullptr;
  frame->capacity = capacity;
  return frame;
}

int FrameQueue::InserMsg(const uint8_t* data, int32_t length, uint32_t timeStamp) {
  if (length < 0 || (length > 0 && !data)) return 0;
  {
    ScopedLock guard(listLock_);
    std::unique_ptr<MediaFrame> frame = FrameWithRoom(length);
    if (!frame) {
      GetLog().LogWrite(kLogError, "InserMsg() new fail.");
      return 0;
    }
    frame->timeStamp = timeStamp;
    frame->length = length;
    frame->large = length > kLargeFrameThreshold ? 1 : 0;
    frame->taken = 0;
    frame->takenMarker = 0;
    if (length > 0) std::memcpy(frame->payload.get(), data, static_cast<size_t>(length));
    list_.Append(std::move(frame));
    count_.store(list_.Count());
    queuedBytes_.fetch_add(static_cast<uint32_t>(length));
  }
  // After the list is released: a woken play thread takes the frame at once
  // instead of waiting for the list here.
  WakeWaiters();
  return 1;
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

void FrameQueue::WakeVideoThread() {
  if (!m_pVideoThread) return;
  ScopedLock guard(wakeLock_);
  if (!m_pVideoThread->IsRunning()) m_pVideoThread->Start();
}

int FrameQueue::PopFrame(uint8_t* buffer, int32_t capacity, int32_t* outLength,
                         uint32_t* outTimeStamp) {
  ScopedLock guard(listLock_);
  int8_t mode;
  {
    ScopedLock packetGuard(packetLock_);
    mode = current_.streamMode;
  }
  if (buffering_.load() && mode == 2) return -1;
  MediaFrame* frame = list_.Front();
  if (!frame) {
    if (mode == 0) {
      bufferedDuration_.store(0);
      buffering_.store(true);
    }
    return -1;
  }
  if (frame->length > capacity || (frame->length > 0 && !buffer)) return 0;
  int32_t length = frame->length;
  if (outLength) *outLength = length;
  if (length > 0) std::memcpy(buffer, frame->payload.get(), static_cast<size_t>(length));
  if (outTimeStamp) *outTimeStamp = frame->timeStamp;
  frame->taken = 1;
  frame->takenMarker = 1;
  queuedBytes_.fetch_sub(static_cast<uint32_t>(length));
  std::unique_ptr<MediaFrame> used = list_.TakeFront();
  count_.store(list_.Count());
  // The spares keep the largest allocations: a stream's key frames then find
  // room too, and a steady stream allocates nothing at all.
  if (used->capacity <= kMaxSpareCapacity) {
    if (spare_.size() < kSpareFrames) {
      spare_.push_back(std::move(used));
    } else {
      auto smallest =
          std::min_element(spare_.begin(), spare_.end(),
                           [](const auto& a, const auto& b) { return a->capacity < b->capacity; });
      if ((*smallest)->capacity < used->capacity) *smallest = std::move(used);
    }
  }
  buffering_.store(false);
  return length;
}

int FrameQueue::GetFrameCount() {
  ScopedLock guard(countLock_);
  return count_.load();
}

void FrameQueue::Flush() {
  ScopedLock flushGuard(flushLock_);
  ScopedLock listGuard(listLock_);
  for (size_t i = 0; MediaFrame* frame = list_.At(i); ++i) frame->payload.reset();
  list_.Clear();
  count_.store(0);
}

void FrameQueue::StopPlayThread() {
  if (!m_pVideoThread) return;
  DebugTrace("m_pVideoThread->WaitForExit() start...");
  {
    ScopedLock guard(wakeLock_);
    if (m_pVideoThread->IsRunning()) m_pVideoThread->RequestStop();
    m_pVideoThread->WaitForExit();
  }
  DebugTrace("m_pVideoThread->WaitForExit() over...");
}

void FrameQueue::Reset() {
  ScopedLock guard(controlLock_);
  StopPlayThread();
  Flush();
  if (m_pVideoThread) m_pVideoThread->ResetPlayState();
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

void FrameQueue::ResetClock() { clock_->Reset(); }

int32_t FrameQueue::GetPlayPosition() { return clock_->GetPosition(); }

SystemPacket FrameQueue::GetCurrentSystemPacket() {
  ScopedLock guard(packetLock_);
  return current_;
}

}  // namespace tolvik
