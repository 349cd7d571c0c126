// H.264 Annex B byte streams: finding NAL units, cutting a stream into access
// units, and making sure key frames carry their parameter sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvik::device {

struct NalUnit {
  size_t start = 0;    // offset of the start code
  size_t payload = 0;  // offset of the NAL header byte
  size_t end = 0;      // one past the last byte (next start code or end)
  int type = 0;        // nal_unit_type
};

inline constexpr int kNalSlice = 1;
inline constexpr int kNalIdr = 5;
inline constexpr int kNalSei = 6;
inline constexpr int kNalSps = 7;
inline constexpr int kNalPps = 8;
inline constexpr int kNalAud = 9;

std::vector<NalUnit> FindNalUnits(const uint8_t* data, size_t size);

struct AccessUnit {
  std::vector<uint8_t> data;
  bool key = false;  // holds an IDR slice
};

// Cuts an Annex B stream into access units: a new unit begins at an access
// unit delimiter, SPS, PPS or SEI that follows a slice, or at a slice whose
// first_mb_in_slice is 0 when the current unit already has a slice.
std::vector<AccessUnit> SplitAccessUnits(const uint8_t* data, size_t size);

// Remembers the latest SPS and PPS seen and puts them in front of a key
// frame that lacks them, so that every key frame decodes on its own.
class ParameterSetKeeper {
 public:
  void Apply(AccessUnit* unit);

 private:
  std::vector<uint8_t> sps_;
  std::vector<uint8_t> pps_;
};

// Reads a file and returns its access units, starting at the first key frame;
// empty with *error set when the file cannot be read or holds no key frame.
std::vector<AccessUnit> LoadAnnexBFile(const std::string& path, std::string* error);

}  // namespace tolvik::device
