// H.264 Annex B byte streams: NAL units behind start codes, the parameter sets
// a decoder needs again after a reopen, and splitting a stream into access
// units (for tools and tests that read a raw .h264 file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvik {

struct NalUnit {
  const uint8_t* start = nullptr;    // the start code
  const uint8_t* payload = nullptr;  // the NAL header byte
  const uint8_t* end = nullptr;      // one past the unit's last byte
  int Type() const { return payload < end ? (payload[0] & 0x1F) : -1; }
};

// Finds the NAL unit whose start code begins at or after `from`; false at the end.
bool FindNalUnit(const uint8_t* from, const uint8_t* end, NalUnit& unit);

// Keeps the newest sequence and picture parameter sets seen in access units,
// as Annex B bytes ready to be fed to a new decoder.
class ParameterSetStore {
 public:
  // Looks at the units before the first slice of the access unit; true when
  // the unit carries a slice (a picture), false for parameter sets and the like.
  bool Remember(const uint8_t* data, size_t length);
  void Clear();
  bool Empty() const { return sps_.empty() || pps_.empty(); }
  // The sequence parameter sets followed by the picture parameter sets.
  const std::vector<uint8_t>& Bytes();

 private:
  std::vector<uint8_t> sps_;
  std::vector<uint8_t> pps_;
  std::vector<uint8_t> joined_;
  bool dirty_ = false;
};

// Splits a byte stream into access units (offset and length in the stream).
struct AccessUnitSpan {
  size_t offset = 0;
  size_t length = 0;
};
std::vector<AccessUnitSpan> SplitAccessUnits(const uint8_t* data, size_t length);

}  // namespace tolvik
