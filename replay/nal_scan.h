// What the compressed stream keeper needs to know of an Annex B access unit:
// whether decoding can start there (an H.264 IDR picture, an H.265 IRAP
// picture), and the parameter sets it carries, kept for the MP4 sample entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/compressed_stream_sink.h"

namespace tolvik {

// True when the access unit holds a picture decoding can start from. For
// codecs other than H.264 and H.265 every unit stands alone.
bool IsKeyAccessUnit(ReplayCodec codec, const uint8_t* data, size_t size);

// Calls `visit(payload, length)` for each NAL unit (from its header byte, the
// start code left out).
template <typename Visit>
void ForEachNalUnit(const uint8_t* data, size_t size, Visit&& visit);

// The newest parameter sets of a stream (VPS for H.265, SPS, PPS), as Annex B
// bytes with four-byte start codes: VPS, then SPS, then PPS.
class ParameterSets {
 public:
  // Takes the parameter sets found in the access unit; true when they changed.
  bool Take(ReplayCodec codec, const uint8_t* data, size_t size);
  void Clear();
  // Shared, immutable; null until SPS and PPS (and VPS for H.265) were seen.
  std::shared_ptr<const std::vector<uint8_t>> Current() const { return current_; }

 private:
  std::vector<uint8_t> vps_, sps_, pps_;
  std::shared_ptr<const std::vector<uint8_t>> current_;
};

namespace nal_scan_detail {
const uint8_t* FindStartCode(const uint8_t* p, const uint8_t* end);
}

template <typename Visit>
void ForEachNalUnit(const uint8_t* data, size_t size, Visit&& visit) {
  if (!data) return;
  const uint8_t* end = data + size;
  const uint8_t* code = nal_scan_detail::FindStartCode(data, end);
  while (code != end) {
    const uint8_t* payload = code + 3;
    const uint8_t* next = nal_scan_detail::FindStartCode(payload, end);
    const uint8_t* stop = next;
    // Trailing zero bytes belong to the next start code (or are padding).
    while (stop > payload && stop[-1] == 0) --stop;
    if (stop > payload) visit(payload, static_cast<size_t>(stop - payload));
    code = next;
  }
}

}  // namespace tolvik
