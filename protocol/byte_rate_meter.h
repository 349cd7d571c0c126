// The bit rate of a stream from the bytes received: bytes are summed over
// windows of at least one second, and each closed window's rate (kbit/s of
// 1024 bits, as the device session reports) is what the meter reads until the
// next window closes.
//
// Threads: Add and Reset on the receiving thread; KbitPerSecond from any.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tolvik {

class ByteRateMeter {
 public:
  // `bytes` arrived at monotonic time `nowMs`.
  void Add(size_t bytes, int64_t nowMs);
  // Nothing received yet: the rate reads 0 until a new window closes.
  void Reset();
  int KbitPerSecond() const { return rate_.load(); }

 private:
  static constexpr int64_t kWindowMs = 1000;
  int64_t windowStartMs_ = -1;
  int64_t bytes_ = 0;
  std::atomic<int> rate_{0};
};

}  // namespace tolvik
