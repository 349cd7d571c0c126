#include "protocol/byte_rate_meter.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// 25 packets a second of `size` bytes from time `start` for `seconds`.
int64_t Feed(ByteRateMeter& meter, int64_t start, int seconds, size_t size) {
  int64_t now = start;
  for (int i = 0; i < 25 * seconds; ++i, now += 40) meter.Add(size, now);
  return now;
}

TEST(ByteRateMeterTest, ReadsEachClosedSecondAndZeroAfterReset) {
  ByteRateMeter meter;
  meter.Add(64000, 5000);
  EXPECT_EQ(meter.KbitPerSecond(), 0) << "no window has closed yet";
  meter.Reset();
  // 25 x 4096 bytes a second is 800 kbit/s (1024 bits); the window closes on
  // the packet at one second, so it holds 26 packets over 1000 ms.
  int64_t now = Feed(meter, 1000, 2, 4096);
  EXPECT_EQ(meter.KbitPerSecond(), 26 * 4096 * 8 / 1024);
  // The rate follows a smaller stream once its window closes.
  now = Feed(meter, now, 2, 1024);
  EXPECT_EQ(meter.KbitPerSecond(), 200);
  // A gap is averaged over the window it falls in, not lost.
  meter.Add(1024 * 100, now + 4000);
  EXPECT_LT(meter.KbitPerSecond(), 200);
  meter.Reset();
  EXPECT_EQ(meter.KbitPerSecond(), 0);
}

}  // namespace
}  // namespace tolvik
