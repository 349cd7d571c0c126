/*
 * Finds H.264 Annex B start codes and the NAL units between them, and builds two tools on that
 * walk. ParameterSetStore copies the sequence and picture parameter sets (types 7 and 8) seen
 * before an access unit's first slice and joins them only when asked. SplitAccessUnits cuts a
 * stream into access-unit spans. Both walk by calling FindNalUnit again from the previous unit's
 * end. This works because a unit's end stops before the leading zero of a four-byte start code
 * that follows it.
 */
#include "media/annexb.h"

namespace tolvik {
namespace {

// Position of the next 00 00 01 at or after p, or end.
const uint8_t* FindStartCode(const uint8_t* p, const uint8_t* end) {
  while (end - p >= 3) {
    // No start code can begin at p, p+1 or p+2 when p[2] is above 1, since each would need that
    // byte to be 0 or 1, so three bytes are skipped at once.
    if (p[2] > 1) {
      p += 3;
    } else if (p[0] == 0 && p[1] == 0 && p[2] == 1) {
      return p;
    } else {
      ++p;
    }
  }
  return end;
}

}  // namespace

bool FindNalUnit(const uint8_t* from, const uint8_t* end, NalUnit& unit) {
  const uint8_t* code = FindStartCode(from, end);
  if (code == end) return false;
  // For 00 00 00 01 the start takes in the extra zero, e.g. a code at offset 1 gives a start at
  // offset 0; the byte before `from` is never read.
  unit.start = (code > from && code[-1] == 0) ? code - 1 : code;
  unit.payload = code + 3;
  const uint8_t* next = FindStartCode(unit.payload, end);
  // A four-byte start code's leading zero belongs to the next unit.
  if (next != end && next > unit.payload && next[-1] == 0) --next;
  unit.end = next;
  return true;
}

bool ParameterSetStore::Remember(const uint8_t* data, size_t length) {
  if (!data) return false;
  const uint8_t* end = data + length;
  const uint8_t* p = data;
  NalUnit unit;
  bool spsSeen = false;
  bool ppsSeen = false;
  while (FindNalUnit(p, end, unit)) {
    const int type = unit.Type();
    if (type >= 1 && type <= 5) return true;  // parameter sets precede the slices
    if (type == 7) {
      // Only the first SPS of this call replaces the stored ones; further SPS in the same data are
      // appended after it, and the same holds for PPS.
      if (!spsSeen) sps_.clear();
      spsSeen = true;
      sps_.insert(sps_.end(), unit.start, unit.end);
      dirty_ = true;
    } else if (type == 8) {
      if (!ppsSeen) pps_.clear();
      ppsSeen = true;
      pps_.insert(pps_.end(), unit.start, unit.end);
      dirty_ = true;
    }
    p = unit.end;
  }
  return false;
}

void ParameterSetStore::Clear() {
  sps_.clear();
  pps_.clear();
  joined_.clear();
  dirty_ = false;
}

const std::vector<uint8_t>& ParameterSetStore::Bytes() {
  if (dirty_) {
    joined_.assign(sps_.begin(), sps_.end());
    joined_.insert(joined_.end(), pps_.begin(), pps_.end());
    dirty_ = false;
  }
  return joined_;
}

std::vector<AccessUnitSpan> SplitAccessUnits(const uint8_t* data, size_t length) {
  std::vector<AccessUnitSpan> units;
  if (!data) return units;
  const uint8_t* end = data + length;
  const uint8_t* p = data;
  const uint8_t* unitStart = nullptr;
  bool sliceSeen = false;
  NalUnit nal;
  while (FindNalUnit(p, end, nal)) {
    const int type = nal.Type();
    bool begins = false;
    // Per H.264, units of these types that arrive after a slice open the next access unit.
    if (type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18)) {
      begins = sliceSeen;
    } else if (type == 1 || type == 5) {
      // first_mb_in_slice == 0 (its Exp-Golomb code is a single 1 bit).
      begins = sliceSeen && nal.payload + 1 < nal.end && (nal.payload[1] & 0x80);
    }
    if (!unitStart) unitStart = nal.start;
    if (begins) {
      units.push_back(
          {static_cast<size_t>(unitStart - data), static_cast<size_t>(nal.start - unitStart)});
      unitStart = nal.start;
      sliceSeen = false;
    }
    if (type == 1 || type == 5) sliceSeen = true;
    p = nal.end;
  }
  // Bytes before the first start code fall in no span; the last span runs to the end of the data.
  if (unitStart && unitStart < end) {
    units.push_back({static_cast<size_t>(unitStart - data), static_cast<size_t>(end - unitStart)});
  }
  return units;
}

}  // namespace tolvik
