// The one mutual-exclusion primitive of the client, and its scope guard.
#pragma once

#include <mutex>

namespace tolvik {

class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  // Init and Destroy exist for the handheld's two-step life; the mutex lives
  // as long as the object.
  void Init() {}
  void Destroy() {}
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

  // BasicLockable, so that std::unique_lock and condition variables work too.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::mutex mutex_;
};

class ScopedLock {
 public:
  explicit ScopedLock(Lock* lock) : lock_(lock) { lock_->Enter(); }
  explicit ScopedLock(Lock& lock) : ScopedLock(&lock) {}
  ~ScopedLock() { lock_->Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Lock* lock_;
};

}  // namespace tolvik
