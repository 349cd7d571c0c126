// A stream's continuous time: the source's time stamps (milliseconds, 32 bits)
// step it forward, and where they reset, jump or the stream was interrupted,
// the wall clock bridges the gap. Reordered pictures may step it back a
// little.
#pragma once

#include <cstdint>

namespace tolvik {

class MediaTimeline {
 public:
  // The time of a packet with this time stamp, arriving at `wallMs`.
  int64_t Next(uint32_t timeStamp, int64_t wallMs);
  // The stream was interrupted: the next packet is placed by the wall clock.
  void Break() { haveLast_ = false; }

 private:
  bool haveLast_ = false;
  uint32_t lastTimeStamp_ = 0;
  int64_t lastMs_ = 0;
  int64_t lastWallMs_ = 0;
};

}  // namespace tolvik
