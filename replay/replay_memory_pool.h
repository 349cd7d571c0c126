// The memory budget shared by the replay buffers of a process (one pool per
// application, passed to each buffer it makes). When the buffers together hold
// more than the limit, the oldest key-frame group goes, taken from whichever
// buffer holds the oldest one, until they fit again.
//
// Thread-safe. Locking order: the pool's lock, then a buffer's; a buffer never
// calls the pool while it holds its own lock. The pool outlives its buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tolvik {

class ReplayBuffer;

class ReplayMemoryPool {
 public:
  explicit ReplayMemoryPool(size_t limitBytes) : limit_(limitBytes) {}
  ReplayMemoryPool(const ReplayMemoryPool&) = delete;
  ReplayMemoryPool& operator=(const ReplayMemoryPool&) = delete;

  size_t LimitBytes() const { return limit_; }
  // What the buffers hold together (as they last reported it).
  size_t UsedBytes() const;
  size_t Buffers() const;

 private:
  friend class ReplayBuffer;
  void Join(ReplayBuffer* buffer);
  void Leave(ReplayBuffer* buffer);
  // A buffer's memory changed by `delta`; evicts while over the limit.
  void Charge(ReplayBuffer* buffer, int64_t delta);

  struct Member {
    ReplayBuffer* buffer;
    int64_t charged;
  };
  Member* Find(ReplayBuffer* buffer);

  const size_t limit_;
  mutable std::mutex mutex_;
  std::vector<Member> members_;
  int64_t used_ = 0;
};

}  // namespace tolvik
