// What a consumer of a stream's compressed video is pushed, in order, on the
// stream's receive thread: the stream's description, then its access units
// exactly as received (Annex B H.264 or H.265, one picture each, with the
// source's time stamp), and an end when the attempt stops. A new description
// may follow an end (the next attempt). Implementations return quickly: they
// copy what they keep and never wait on a disk or a reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvik {

enum class ReplayCodec : uint8_t { kH264, kH265, kOther };

struct CompressedStreamInfo {
  ReplayCodec codec = ReplayCodec::kH264;
  int width = 0;      // as the source described it (may be rounded up); 0 unknown
  int height = 0;
  int frameRate = 0;  // frames per second; 0 unknown

  bool operator==(const CompressedStreamInfo&) const = default;
};

class CompressedStreamSink {
 public:
  virtual ~CompressedStreamSink() = default;
  virtual void OnDescription(const CompressedStreamInfo& info) = 0;
  // One access unit; `timeStampMs` is the source's presentation time stamp.
  virtual void OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) = 0;
  virtual void OnEnd() = 0;
};

}  // namespace tolvik
