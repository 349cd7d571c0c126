// One kept access unit of a replay buffer and a stretch of them read back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/compressed_stream_sink.h"

namespace tolvik {

struct ReplayPacket {
  std::shared_ptr<const uint8_t[]> data;  // the access unit as received (Annex B)
  uint32_t size = 0;
  uint32_t timeStamp = 0;  // the source's time stamp, milliseconds
  int64_t mediaMs = 0;     // continuous stream time: the time stamps' steps, with
                           // gaps and resets of the source bridged by the wall clock
  int64_t wallMs = 0;      // arrival, milliseconds since 1970
  bool key = false;        // decoding can start here
};

// Packets from a key frame on, with what a muxer needs to write them.
struct ReplaySlice {
  CompressedStreamInfo info;
  std::shared_ptr<const std::vector<uint8_t>> parameterSets;  // Annex B; may be null
  std::vector<ReplayPacket> packets;

  bool Empty() const { return packets.empty(); }
  int64_t FirstWallMs() const { return packets.empty() ? 0 : packets.front().wallMs; }
  int64_t LastWallMs() const { return packets.empty() ? 0 : packets.back().wallMs; }
};

}  // namespace tolvik
