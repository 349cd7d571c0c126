/*
 * Times a batch of decoding-order presentation stamps for MP4; the shift, last decoding time and
 * last duration carry into the next batch.
 */
#include "replay/packet_timer.h"

#include <algorithm>

namespace tolvik {

std::vector<PacketTimes> PacketTimer::Assign(const std::vector<int64_t>& ptsMs,
                                             int64_t fallbackDurationMs) {
  std::vector<PacketTimes> times(ptsMs.size());
  if (ptsMs.empty()) return times;
  std::vector<int64_t> sorted = ptsMs;
  std::sort(sorted.begin(), sorted.end());
  // The shift is the most any sorted stamp leads the stamp in its slot, and it only grows: 0, 120,
  // 40, 80 sorts to 0, 40, 80, 120, giving 40 and decoding times -40, 0, 40, 80.
  for (size_t i = 0; i < ptsMs.size(); ++i) shift_ = std::max(shift_, sorted[i] - ptsMs[i]);
  for (size_t i = 0; i < ptsMs.size(); ++i) {
    int64_t dts = sorted[i] - shift_;
    // Equal time stamps (a source without them) still need rising times.
    if (any_ && dts <= lastDts_) dts = lastDts_ + 1;
    times[i].dts = dts;
    times[i].pts = std::max(ptsMs[i], dts);
    lastDts_ = dts;
    any_ = true;
  }
  for (size_t i = 0; i + 1 < times.size(); ++i) times[i].duration = times[i + 1].dts - times[i].dts;
  if (times.size() > 1) lastDuration_ = times[times.size() - 2].duration;
  times.back().duration = lastDuration_ > 0 ? lastDuration_ : fallbackDurationMs;
  return times;
}

}  // namespace tolvik
