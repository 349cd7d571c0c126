/*
 * Scans Annex B access units for their leading NAL units: whether an H.264 or H.265 unit starts a
 * key picture, and which parameter sets it carries. Both scans stop at the first slice, so a
 * picture's slice data is never searched for start codes. ParameterSets keeps the latest VPS, SPS
 * and PPS and joins them, in that order, into one shared buffer whenever a complete set first
 * appears or changes.
 */
#include "replay/nal_scan.h"

namespace tolvik {
namespace nal_scan_detail {

const uint8_t* FindStartCode(const uint8_t* p, const uint8_t* end) {
  while (end - p >= 3) {
    // A byte above 1 cannot be any byte of a 00 00 01 starting at p, p+1 or p+2, so all three
    // positions are skipped at once.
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

}  // namespace nal_scan_detail

namespace {

int H264Type(const uint8_t* nal) { return nal[0] & 0x1F; }
int H265Type(const uint8_t* nal) { return (nal[0] >> 1) & 0x3F; }

void Append(std::vector<uint8_t>& to, const uint8_t* nal, size_t length) {
  static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
  to.insert(to.end(), kStartCode, kStartCode + 4);
  to.insert(to.end(), nal, nal + length);
}

}  // namespace

namespace {

// Whether a NAL unit holds a picture's slice (parameter sets and the like
// come before the first one).
bool IsSlice(ReplayCodec codec, const uint8_t* nal) {
  if (codec == ReplayCodec::kH264) return H264Type(nal) >= 1 && H264Type(nal) <= 5;
  return H265Type(nal) <= 31;
}

// Visits the NAL units up to and including the first slice, without
// scanning the slice's bytes (the bulk of a picture) for the next start code.
template <typename Visit>
void ForEachUnitToFirstSlice(ReplayCodec codec, const uint8_t* data, size_t size, Visit&& visit) {
  if (!data) return;
  const uint8_t* end = data + size;
  const uint8_t* code = nal_scan_detail::FindStartCode(data, end);
  // A start code needs at least one byte after it to hold a NAL header.
  while (code != end && code + 3 < end) {
    const uint8_t* payload = code + 3;
    if (IsSlice(codec, payload)) {
      visit(payload, static_cast<size_t>(end - payload));
      return;
    }
    const uint8_t* next = nal_scan_detail::FindStartCode(payload, end);
    const uint8_t* stop = next;
    while (stop > payload && stop[-1] == 0) --stop;
    if (stop > payload) visit(payload, static_cast<size_t>(stop - payload));
    code = next;
  }
}

}  // namespace

bool IsKeyAccessUnit(ReplayCodec codec, const uint8_t* data, size_t size) {
  // With no NAL parsing for other codecs, any non-empty packet counts as a key frame.
  if (codec == ReplayCodec::kOther) return size > 0;
  bool key = false;
  // Every slice of a picture has the same kind: the first one tells.
  ForEachUnitToFirstSlice(codec, data, size, [&](const uint8_t* nal, size_t length) {
    if (codec == ReplayCodec::kH264) {
      key = key || H264Type(nal) == 5;
    } else {
      // An H.265 NAL header is two bytes, so a shorter unit is given no type.
      const int type = length >= 2 ? H265Type(nal) : -1;
      key = key || (type >= 16 && type <= 21);  // BLA, IDR, CRA
    }
  });
  return key;
}

bool ParameterSets::Take(ReplayCodec codec, const uint8_t* data, size_t size) {
  if (codec == ReplayCodec::kOther) return false;
  std::vector<uint8_t> vps, sps, pps;
  ForEachUnitToFirstSlice(codec, data, size, [&](const uint8_t* nal, size_t length) {
    if (codec == ReplayCodec::kH264) {
      const int type = H264Type(nal);
      if (type == 7) Append(sps, nal, length);
      if (type == 8) Append(pps, nal, length);
    } else if (length >= 2) {
      const int type = H265Type(nal);
      if (type == 32) Append(vps, nal, length);
      if (type == 33) Append(sps, nal, length);
      if (type == 34) Append(pps, nal, length);
    }
  });
  bool changed = false;
  // A set replaces the stored one only when found and different, so a unit without parameter sets
  // keeps the earlier ones.
  auto keep = [&changed](std::vector<uint8_t>& slot, std::vector<uint8_t>& found) {
    if (!found.empty() && found != slot) {
      slot.swap(found);
      changed = true;
    }
  };
  keep(vps_, vps);
  keep(sps_, sps);
  keep(pps_, pps);
  const bool complete = !sps_.empty() && !pps_.empty() && (codec == ReplayCodec::kH264 || !vps_.empty());
  // For example, the first H.264 unit with an SPS and a PPS returns true. The same sets again
  // return false until they change or Clear runs.
  if (complete && (changed || !current_)) {
    auto joined = std::make_shared<std::vector<uint8_t>>(vps_);
    joined->insert(joined->end(), sps_.begin(), sps_.end());
    joined->insert(joined->end(), pps_.begin(), pps_.end());
    current_ = std::move(joined);
    return true;
  }
  return false;
}

void ParameterSets::Clear() {
  vps_.clear();
  sps_.clear();
  pps_.clear();
  current_.reset();
}

}  // namespace tolvik
