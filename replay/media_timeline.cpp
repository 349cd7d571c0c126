#include "replay/media_timeline.h"

#include <algorithm>

namespace tolvik {
namespace {

// A time stamp step outside these is a reset or a gap of the source, not the
// stream's own timing. (Reordered pictures step back a few frame intervals.)
constexpr int64_t kLargestStepMs = 10'000;
constexpr int64_t kLargestStepBackMs = 2'000;

}  // namespace

int64_t MediaTimeline::Next(uint32_t timeStamp, int64_t wallMs) {
  const int64_t byWall = lastWallMs_ ? std::max<int64_t>(0, wallMs - lastWallMs_) : 0;
  int64_t ms = lastMs_ + byWall;
  if (haveLast_) {
    const int64_t step = static_cast<int32_t>(timeStamp - lastTimeStamp_);  // wraps
    if (step >= -kLargestStepBackMs && step <= kLargestStepMs) ms = lastMs_ + step;
  }
  haveLast_ = true;
  lastTimeStamp_ = timeStamp;
  lastMs_ = ms;
  lastWallMs_ = wallMs;
  return ms;
}

}  // namespace tolvik
