// MP4 times of packets whose time stamps are presentation times in decoding
// order: the decoding times are the sorted presentation times, moved back as
// far as the deepest reordering seen needs, so that none comes after its
// presentation time and they rise strictly. Batches may follow each other
// (a recorder's fragments): the delay and the last decoding time carry over.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvik {

struct PacketTimes {
  int64_t pts = 0;
  int64_t dts = 0;
  int64_t duration = 0;
};

class PacketTimer {
 public:
  // `fallbackDurationMs` for a batch's last packet when nothing else tells.
  std::vector<PacketTimes> Assign(const std::vector<int64_t>& ptsMs, int64_t fallbackDurationMs);

 private:
  int64_t shift_ = 0;
  bool any_ = false;
  int64_t lastDts_ = 0;
  int64_t lastDuration_ = 0;
};

}  // namespace tolvik
