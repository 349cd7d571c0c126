// One queued compressed frame: an H.264 access unit exactly as received, with
// the time stamp of the frame header that preceded it.
#pragma once

#include <cstdint>
#include <memory>

namespace tolvik {

// Frames longer than this count as large.
constexpr int32_t kLargeFrameThreshold = 6144;

struct MediaFrame {
  uint32_t timeStamp = 0;   // milliseconds
  int32_t taken = 0;        // 1 once handed out
  int32_t length = 0;       // payload bytes
  int32_t capacity = 0;     // payload allocation, at least length
  uint8_t large = 0;        // 1 when length > kLargeFrameThreshold
  uint8_t takenMarker = 0;  // 1 once handed out
  std::unique_ptr<uint8_t[]> payload;
};

}  // namespace tolvik
