/*
 * Implements Event on a mutex and a condition variable, with signalled_ as its only state; an
 * auto-reset waiter clears that state as it returns. A process-wide registry hands out events by
 * name, and helpers read the monotonic clock in milliseconds, microseconds and a 32-bit tick.
 */
#include "platform/kernel.h"

#include <chrono>
#include <map>
#include <thread>
#include <time.h>

namespace tolvik {

Event::Event(bool manualReset, bool initiallySignalled)
    : manualReset_(manualReset), signalled_(initiallySignalled) {}

void Event::Set() {
  // Notify under the lock: a waiter that wakes may destroy the event at once.
  std::lock_guard<std::mutex> guard(mutex_);
  signalled_ = true;
  // A manual-reset event releases every waiter; an auto-reset event can be taken by only one, so
  // only one is woken.
  if (manualReset_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  signalled_ = false;
}

bool Event::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return signalled_; };
  if (timeoutMs < 0) {
    // The predicate keeps a spurious wake-up from ending the wait.
    changed_.wait(lock, ready);
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  // The state is cleared under the lock, so one Set of an auto-reset event lets exactly one Wait
  // through.
  if (!manualReset_) signalled_ = false;
  return true;
}

bool Event::IsSignalled() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return signalled_;
}

std::shared_ptr<Event> OpenNamedEvent(const std::string& name, bool manualReset,
                                      bool initiallySignalled) {
  static std::mutex registryMutex;
  // Weak references let an event die with its last holder; the next call with that name then
  // creates a new one with the new kind and state.
  static std::map<std::string, std::weak_ptr<Event>> registry;
  std::lock_guard<std::mutex> guard(registryMutex);
  auto& slot = registry[name];
  // An existing event keeps its own kind and state, and the arguments are ignored.
  if (auto existing = slot.lock()) return existing;
  auto created = std::make_shared<Event>(manualReset, initiallySignalled);
  slot = created;
  return created;
}

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Truncation wraps at 2^32: 4294967396 ms becomes 100.
uint32_t TickCount() { return static_cast<uint32_t>(MonotonicMs()); }

void SleepMs(int ms) {
  // Zero or a negative value returns at once.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace tolvik
