// Kernel services: events with time-outs, a millisecond tick counter and sleeps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tolvik {

// An event in the handheld's sense: manual-reset events stay signalled until
// Reset; auto-reset events release one waiter and clear themselves.
class Event {
 public:
  Event(bool manualReset, bool initiallySignalled);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits up to timeoutMs (negative: without limit). True when signalled.
  bool Wait(int timeoutMs);
  bool IsSignalled() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool manualReset_;
  bool signalled_;
};

// Process-wide named events: the first call with a name creates the event with
// the given kind and state, later calls with the same name return the same one.
std::shared_ptr<Event> OpenNamedEvent(const std::string& name, bool manualReset,
                                      bool initiallySignalled);

// Milliseconds since an arbitrary start, wrapping at 2^32 like the handheld's tick.
uint32_t TickCount();
// Milliseconds of the system's monotonic clock (CLOCK_MONOTONIC), for events
// that other processes join on.
int64_t MonotonicMs();
// The same clock in microseconds.
int64_t MonotonicUs();
void SleepMs(int ms);

}  // namespace tolvik
