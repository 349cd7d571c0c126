// What a consumer of a stream's compressed video is pushed, in order, on the
// stream's receive thread: the stream's description, then its access units
// exactly as received (Annex B H.264 or H.265, one picture each, with the
// source's time stamp), and an end when the attempt stops. A new description
// may follow an end (the next attempt). Implementations return quickly: they
// copy what they keep and never wait on a disk or a reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/stream_types.h"

namespace tolvik {

enum class ReplayCodec : uint8_t { kH264, kH265, kOther };

struct CompressedStreamInfo {
  ReplayCodec codec = ReplayCodec::kH264;
  int width = 0;      // as the source described it (may be rounded up); 0 unknown
  int height = 0;
  int frameRate = 0;  // frames per second; 0 unknown

  bool operator==(const CompressedStreamInfo&) const = default;
};

// The compressed form of a stream's description: H.264 and H.265 keep their
// codec; MJPEG is kOther (kept and written by no consumer).
inline CompressedStreamInfo CompressedInfoOf(const SystemPacket& description) {
  CompressedStreamInfo info;
  switch (description.codec) {
    case VideoCodec::kH264: info.codec = ReplayCodec::kH264; break;
    case VideoCodec::kH265: info.codec = ReplayCodec::kH265; break;
    default: info.codec = ReplayCodec::kOther; break;
  }
  info.width = description.width;
  info.height = description.height;
  info.frameRate = description.frameRate > 0 ? description.frameRate : 0;
  return info;
}

class CompressedStreamSink {
 public:
  virtual ~CompressedStreamSink() = default;
  virtual void OnDescription(const CompressedStreamInfo& info) = 0;
  // One access unit; `timeStampMs` is the source's presentation time stamp.
  virtual void OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) = 0;
  virtual void OnEnd() = 0;
};

}  // namespace tolvik
