/*
 * Cuts an H.264 Annex B byte stream into NAL units and then into access units, and loads such a
 * stream from a file. FindNalUnits records offsets of start codes, header bytes and ends.
 * SplitAccessUnits walks those units and copies each one, behind a fresh 4-byte start code, into
 * the access unit it belongs to. LoadAnnexBFile reads the whole file, drops units before the first
 * key frame and runs one ParameterSetKeeper over the rest in stream order. Because of that order,
 * an SPS or PPS seen earlier can be put in front of a later key frame that lacks it.
 */
#include "tools/device/annexb.h"

#include <fstream>
#include <iterator>

namespace tolvik::device {

std::vector<NalUnit> FindNalUnits(const uint8_t* data, size_t size) {
  std::vector<NalUnit> units;
  size_t i = 0;
  // Returns the offset of the next 00 00 01 or 00 00 00 01 at or after from, or size when none is
  // left. For 00 00 00 01 the third byte at k is 0, not 1, so the 4-byte form is reported at k
  // instead of a 3-byte code at k+1.
  auto next_start = [&](size_t from, size_t* code_len) -> size_t {
    for (size_t k = from; k + 3 <= size; ++k) {
      if (data[k] == 0 && data[k + 1] == 0) {
        if (data[k + 2] == 1) {
          *code_len = 3;
          return k;
        }
        if (k + 4 <= size && data[k + 2] == 0 && data[k + 3] == 1) {
          *code_len = 4;
          return k;
        }
      }
    }
    return size;
  };
  size_t code_len = 0;
  // Bytes before the first start code are skipped, and a buffer with no start code gives no units.
  i = next_start(0, &code_len);
  while (i < size) {
    NalUnit nal;
    nal.start = i;
    nal.payload = i + code_len;
    size_t next_len = 0;
    const size_t next = next_start(nal.payload, &next_len);
    nal.end = next;
    // Trailing zero bytes belong to the next start code (zero_byte / padding).
    while (nal.end > nal.payload && data[nal.end - 1] == 0) --nal.end;
    // A unit holding only its start code and zeros is dropped, so every returned unit has at least
    // a header byte.
    if (nal.payload < nal.end) {
      // The low five bits of the header byte are nal_unit_type; for example, 0x65 & 0x1F = 5, an
      // IDR slice.
      nal.type = data[nal.payload] & 0x1F;
      units.push_back(nal);
    }
    i = next;
    code_len = next_len;
  }
  return units;
}

namespace {

bool IsVcl(int type) { return type >= 1 && type <= 5; }

// first_mb_in_slice is the first ue(v) of the slice header; it is 0 exactly
// when the first bit after the NAL header byte is 1.
bool FirstSliceOfPicture(const uint8_t* data, const NalUnit& nal) {
  return nal.payload + 1 < nal.end && (data[nal.payload + 1] & 0x80) != 0;
}

void Append(std::vector<uint8_t>* out, const uint8_t* data, const NalUnit& nal) {
  static const uint8_t kStartCode[4] = {0, 0, 0, 1};
  out->insert(out->end(), kStartCode, kStartCode + 4);
  out->insert(out->end(), data + nal.payload, data + nal.end);
}

}  // namespace

std::vector<AccessUnit> SplitAccessUnits(const uint8_t* data, size_t size) {
  std::vector<AccessUnit> units;
  AccessUnit current;
  bool has_slice = false;
  auto flush = [&] {
    if (!current.data.empty()) units.push_back(std::move(current));
    current = AccessUnit{};
    has_slice = false;
  };
  for (const NalUnit& nal : FindNalUnits(data, size)) {
    // A boundary counts only once the current unit holds a slice. So an SEI, SPS, PPS or delimiter
    // before the first slice stays with that slice. After a slice, types 6-9 and 14-18 start a new
    // unit, and so does a slice whose first_mb_in_slice is 0.
    const bool starts_unit = has_slice && ((nal.type >= kNalSei && nal.type <= kNalAud) ||
                                           (nal.type >= 14 && nal.type <= 18) ||
                                           (IsVcl(nal.type) && FirstSliceOfPicture(data, nal)));
    if (starts_unit) flush();
    Append(&current.data, data, nal);
    if (IsVcl(nal.type)) has_slice = true;
    if (nal.type == kNalIdr) current.key = true;
  }
  // Units after the last slice that carry no slice of their own are dropped, so a stream of
  // parameter sets alone gives nothing.
  if (has_slice) flush();
  return units;
}

// Each SPS or PPS replaces the stored copy, even in a non-key unit, and the copy keeps its start
// code because it spans from nal.start. Before any SPS has been seen, the stored copy is empty and
// inserting it adds nothing.
void ParameterSetKeeper::Apply(AccessUnit* unit) {
  bool has_sps = false, has_pps = false;
  for (const NalUnit& nal : FindNalUnits(unit->data.data(), unit->data.size())) {
    const uint8_t* b = unit->data.data();
    if (nal.type == kNalSps) {
      sps_.assign(b + nal.start, b + nal.end);
      has_sps = true;
    } else if (nal.type == kNalPps) {
      pps_.assign(b + nal.start, b + nal.end);
      has_pps = true;
    }
  }
  if (!unit->key || (has_sps && has_pps)) return;
  std::vector<uint8_t> front;
  if (!has_sps) front.insert(front.end(), sps_.begin(), sps_.end());
  if (!has_pps) front.insert(front.end(), pps_.begin(), pps_.end());
  // Missing sets go in front in SPS-then-PPS order.
  unit->data.insert(unit->data.begin(), front.begin(), front.end());
}

std::vector<AccessUnit> LoadAnnexBFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return {};
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // A read error shows as bad(); reaching the end of the file is not treated as an error.
  if (in.bad()) {
    *error = "cannot read " + path;
    return {};
  }
  std::vector<AccessUnit> all = SplitAccessUnits(bytes.data(), bytes.size());
  size_t first_key = 0;
  while (first_key < all.size() && !all[first_key].key) ++first_key;
  if (first_key == all.size()) {
    *error = path + " holds no H.264 key frame (Annex B byte stream expected)";
    return {};
  }
  std::vector<AccessUnit> units(std::make_move_iterator(all.begin() + first_key),
                                std::make_move_iterator(all.end()));
  ParameterSetKeeper keeper;
  for (AccessUnit& u : units) keeper.Apply(&u);
  return units;
}

}  // namespace tolvik::device
