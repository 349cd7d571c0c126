/*
 * Bytes are summed until at least kWindowMs has passed, then stored as kbit/s: 106496 bytes over
 * 1000 ms gives 106496*8*1000/(1024*1000) = 832.
 */
#include "protocol/byte_rate_meter.h"

namespace tolvik {

void ByteRateMeter::Add(size_t bytes, int64_t nowMs) {
  if (windowStartMs_ < 0) windowStartMs_ = nowMs;
  bytes_ += static_cast<int64_t>(bytes);
  const int64_t elapsed = nowMs - windowStartMs_;
  if (elapsed < kWindowMs) return;
  rate_.store(static_cast<int>(bytes_ * 8 * 1000 / (1024 * elapsed)));
  windowStartMs_ = nowMs;
  bytes_ = 0;
}

void ByteRateMeter::Reset() {
  windowStartMs_ = -1;
  bytes_ = 0;
  rate_.store(0);
}

}  // namespace tolvik
