/*
 * Keeps one stream's access units in a deque of key-frame groups, guarded by the buffer's own
 * mutex, and reports each change in bytes to the shared memory pool after that mutex is released.
 * OnPacket drops units until a key frame opens a group, stamps each kept unit with the clock's
 * time and a media time, and then drops groups that fell out of the kept span. Readers copy out
 * shared packets, starting at a group's key frame and carrying that group's parameter sets.
 */
#include "replay/replay_buffer.h"

#include <chrono>
#include <cstring>

#include "replay/replay_memory_pool.h"
#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

// A packet counts against the buffer and the pool as its payload plus kReplayPacketOverhead.
size_t PacketCost(size_t payload) { return payload + kReplayPacketOverhead; }

}  // namespace

int64_t SystemWallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ReplayBuffer::ReplayBuffer(ReplayMemoryPool& pool, int64_t keepMs, WallClock clock)
    : pool_(pool), keepMs_(keepMs), clock_(std::move(clock)) {
  pool_.Join(this);
}

ReplayBuffer::~ReplayBuffer() { pool_.Leave(this); }

void ReplayBuffer::OnDescription(const CompressedStreamInfo& info) {
  int64_t delta = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Another codec is another stream: what was kept cannot be joined to it.
    if (info.codec != info_.codec) {
      // DropAll returns the freed bytes as a negative delta, which is charged to the pool once the
      // lock is released.
      delta = DropAll();
      parameterSets_.Clear();
      timeline_.Break();
    }
    // The warning is logged once, on the change into kOther, not on each later description.
    if (info.codec == ReplayCodec::kOther && info_.codec != ReplayCodec::kOther) {
      GetLog().LogWrite(kLogWarning, "replay: " + std::string(kReplayUnsupportedText));
    }
    info_ = info;
    groupOpen_ = false;
  }
  // The pool holds its own lock while it calls buffer methods that take mutex_, so charging only
  // after mutex_ is released keeps the two locks from being taken in opposite orders.
  if (delta) pool_.Charge(this, delta);
}

void ReplayBuffer::OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) {
  // Sizes above UINT32_MAX would not fit the packet's 32-bit size field.
  if (!data || size == 0 || size > UINT32_MAX) return;
  const int64_t now = clock_();
  int64_t delta = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (info_.codec == ReplayCodec::kOther) return;  // left out (see kReplayUnsupportedText)
    const bool key = IsKeyAccessUnit(info_.codec, data, size);
    // Parameter sets are taken from every unit, even one dropped below, so a later key frame's
    // group gets the newest ones.
    parameterSets_.Take(info_.codec, data, size);
    if (!key && !groupOpen_) return;  // nothing to decode it from: wait for a key frame

    ReplayPacket packet;
    auto bytes = std::make_shared_for_overwrite<uint8_t[]>(size);
    std::memcpy(bytes.get(), data, size);
    packet.data = std::move(bytes);
    packet.size = static_cast<uint32_t>(size);
    packet.timeStamp = timeStampMs;
    packet.wallMs = now;
    packet.key = key;
    packet.mediaMs = timeline_.Next(timeStampMs, now);

    if (key) {
      groups_.emplace_back();
      groups_.back().parameterSets = parameterSets_.Current();
      groupOpen_ = true;
    }
    Group& group = groups_.back();
    group.packets.push_back(std::move(packet));
    group.bytes += PacketCost(size);
    memory_ += PacketCost(size);
    // The delta is the new packet's cost less whatever the expired groups freed, so one Charge
    // covers both.
    delta = static_cast<int64_t>(PacketCost(size)) + DropExpired(now);
  }
  pool_.Charge(this, delta);
}

void ReplayBuffer::OnEnd() {
  std::lock_guard<std::mutex> guard(mutex_);
  groupOpen_ = false;
  timeline_.Break();
}

int64_t ReplayBuffer::DropExpired(int64_t nowMs) {
  int64_t delta = 0;
  // The front group goes only while the next group already starts in the expired part, so the
  // oldest kept key frame is at or before now - keepMs; with 10 s kept at 30 s and key frames
  // every 3 s, the groups at 3 to 15 s go and the one at 18 s stays.
  while (groups_.size() >= 2 && groups_[1].packets.front().wallMs <= nowMs - keepMs_) {
    delta -= static_cast<int64_t>(groups_.front().bytes);
    memory_ -= groups_.front().bytes;
    groups_.pop_front();
  }
  return delta;
}

int64_t ReplayBuffer::DropAll() {
  const int64_t delta = -static_cast<int64_t>(memory_);
  groups_.clear();
  memory_ = 0;
  groupOpen_ = false;
  return delta;
}

bool ReplayBuffer::OldestGroupStart(int64_t& wallMs) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (groups_.empty()) return false;
  wallMs = groups_.front().packets.front().wallMs;
  return true;
}

size_t ReplayBuffer::DropOldestGroup() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (groups_.empty()) return 0;
  const size_t freed = groups_.front().bytes;
  memory_ -= freed;
  groups_.pop_front();
  // The group being filled went: later packets wait for the next key frame.
  if (groups_.empty()) groupOpen_ = false;
  return freed;
}

CompressedStreamInfo ReplayBuffer::Info() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return info_;
}

size_t ReplayBuffer::MemoryBytes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return memory_;
}

ReplaySpan ReplayBuffer::Span() const {
  std::lock_guard<std::mutex> guard(mutex_);
  ReplaySpan span;
  if (groups_.empty()) return span;
  span.firstWallMs = groups_.front().packets.front().wallMs;
  span.lastWallMs = groups_.back().packets.back().wallMs;
  span.groups = groups_.size();
  for (const Group& group : groups_) span.packets += group.packets.size();
  return span;
}

ReplaySlice ReplayBuffer::Read(int64_t fromWallMs, int64_t toWallMs) const {
  std::lock_guard<std::mutex> guard(mutex_);
  ReplaySlice slice;
  slice.info = info_;
  if (groups_.empty() || toWallMs < fromWallMs) return slice;
  // The last group starting at or before `fromWallMs`, else the first.
  size_t first = 0;
  for (size_t i = 0; i < groups_.size(); ++i) {
    // Groups are in arrival order, so the scan stops at the first one that starts later.
    if (groups_[i].packets.front().wallMs <= fromWallMs) first = i;
    else break;
  }
  slice.parameterSets = groups_[first].parameterSets;
  for (size_t i = first; i < groups_.size(); ++i) {
    for (const ReplayPacket& packet : groups_[i].packets) {
      // Packets are appended in arrival order, so the first one past toWallMs ends the slice.
      if (packet.wallMs > toWallMs) return slice;
      slice.packets.push_back(packet);
    }
  }
  return slice;
}

ReplaySlice ReplayBuffer::ReadLast(int64_t ms) const {
  int64_t last = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (groups_.empty()) {
      ReplaySlice slice;
      slice.info = info_;
      return slice;
    }
    last = groups_.back().packets.back().wallMs;
  }
  // The lock is released first because Read takes the same mutex.
  return Read(last - ms, last);
}

}  // namespace tolvik
