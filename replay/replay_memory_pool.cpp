/*
 * Keeps, under one mutex, the bytes each joined buffer has reported and their sum, and evicts
 * across buffers when the sum passes the limit. Join registers a buffer at zero. Charge adds a
 * signed change, then drops the oldest key-frame group among all buffers until the sum fits. Leave
 * takes a buffer's whole charge back out. Find expects the lock to be held already.
 */
#include "replay/replay_memory_pool.h"

#include <algorithm>

#include "replay/replay_buffer.h"

namespace tolvik {

size_t ReplayMemoryPool::UsedBytes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  // The sum is signed, so it is clamped here: a negative total reads as 0 instead of wrapping to a
  // huge size_t.
  return static_cast<size_t>(std::max<int64_t>(0, used_));
}

size_t ReplayMemoryPool::Buffers() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return members_.size();
}

ReplayMemoryPool::Member* ReplayMemoryPool::Find(ReplayBuffer* buffer) {
  for (Member& member : members_) {
    if (member.buffer == buffer) return &member;
  }
  return nullptr;
}

void ReplayMemoryPool::Join(ReplayBuffer* buffer) {
  std::lock_guard<std::mutex> guard(mutex_);
  members_.push_back({buffer, 0});
}

void ReplayMemoryPool::Leave(ReplayBuffer* buffer) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = std::find_if(members_.begin(), members_.end(),
                         [buffer](const Member& m) { return m.buffer == buffer; });
  if (it == members_.end()) return;
  used_ -= it->charged;
  members_.erase(it);
}

void ReplayMemoryPool::Charge(ReplayBuffer* buffer, int64_t delta) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A buffer that has not joined changes no count, but the eviction loop below still runs.
  if (Member* member = Find(buffer)) {
    member->charged += delta;
    used_ += delta;
  }
  // Each pass picks the member whose OldestGroupStart reports the earliest start; starts of 900
  // and 400 pick the second. When no buffer reports a group, the loop stops even while still over
  // the limit.
  while (used_ > static_cast<int64_t>(limit_)) {
    Member* oldest = nullptr;
    int64_t oldestMs = 0;
    for (Member& member : members_) {
      int64_t startMs = 0;
      if (member.buffer->OldestGroupStart(startMs) && (!oldest || startMs < oldestMs)) {
        oldest = &member;
        oldestMs = startMs;
      }
    }
    if (!oldest) break;
    // The freed count comes from the buffer itself, so its charge and the sum stay in step with
    // what it holds.
    const size_t freed = oldest->buffer->DropOldestGroup();
    oldest->charged -= static_cast<int64_t>(freed);
    used_ -= static_cast<int64_t>(freed);
  }
}

}  // namespace tolvik
