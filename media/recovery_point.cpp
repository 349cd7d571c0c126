#include "media/recovery_point.h"

#include <vector>

#include "media/annexb.h"

namespace tolvik {

namespace {

// Reads the SEI messages of an H.264 SEI NAL unit (header byte included) and
// returns recovery_frame_cnt of its recovery point message, else -1.
int RecoveryFrames(const uint8_t* nal, const uint8_t* end) {
  // The payload without emulation prevention bytes.
  std::vector<uint8_t> rbsp;
  rbsp.reserve(static_cast<size_t>(end - nal));
  int zeros = 0;
  for (const uint8_t* p = nal + 1; p < end; ++p) {
    if (zeros >= 2 && *p == 3) {
      zeros = 0;
      continue;
    }
    zeros = *p == 0 ? zeros + 1 : 0;
    rbsp.push_back(*p);
  }
  size_t at = 0;
  while (at < rbsp.size() && rbsp[at] != 0x80) {
    int type = 0, size = 0;
    while (at < rbsp.size() && rbsp[at] == 0xFF) type += rbsp[at++];
    if (at >= rbsp.size()) return -1;
    type += rbsp[at++];
    while (at < rbsp.size() && rbsp[at] == 0xFF) size += rbsp[at++];
    if (at >= rbsp.size()) return -1;
    size += rbsp[at++];
    if (at + static_cast<size_t>(size) > rbsp.size()) return -1;
    if (type == 6) {
      // recovery_frame_cnt is the message's first field, ue(v).
      int leading = 0;
      size_t bit = at * 8;
      const size_t last = (at + static_cast<size_t>(size)) * 8;
      auto read = [&](size_t b) { return (rbsp[b / 8] >> (7 - b % 8)) & 1; };
      while (bit < last && read(bit) == 0 && leading < 16) {
        ++leading;
        ++bit;
      }
      if (bit >= last || leading >= 16) return -1;
      ++bit;
      int value = 0;
      for (int i = 0; i < leading; ++i, ++bit) {
        if (bit >= last) return -1;
        value = value * 2 + read(bit);
      }
      return (1 << leading) - 1 + value;
    }
    at += static_cast<size_t>(size);
  }
  return -1;
}

// The first unsigned Exp-Golomb number after the NAL header byte (the first
// macroblock of an H.264 slice); -1 when it does not fit.
int64_t FirstUe(const uint8_t* nal, const uint8_t* end) {
  size_t bit = 8;
  const size_t last = static_cast<size_t>(end - nal) * 8;
  auto read = [&](size_t b) { return (nal[b / 8] >> (7 - b % 8)) & 1; };
  int leading = 0;
  while (bit < last && read(bit) == 0 && leading < 32) {
    ++leading;
    ++bit;
  }
  if (bit >= last || leading >= 32) return -1;
  ++bit;
  int64_t value = 0;
  for (int i = 0; i < leading; ++i, ++bit) {
    if (bit >= last) return -1;
    value = value * 2 + read(bit);
  }
  return (int64_t{1} << leading) - 1 + value;
}

uint64_t Fold(uint64_t layout, uint64_t value) {
  return (layout ^ (value + 0x9E3779B97F4A7C15ull)) * 0x100000001B3ull;
}

}  // namespace

UnitRecovery ClassifyUnit(VideoCodec codec, const uint8_t* data, int length) {
  UnitRecovery unit;
  if (codec == VideoCodec::kMjpeg) {
    unit.startsAfresh = true;
    return unit;
  }
  if (!data || length <= 0) return unit;
  const uint8_t* end = data + length;
  NalUnit nal;
  for (const uint8_t* from = data; FindNalUnit(from, end, nal); from = nal.end) {
    if (nal.payload >= nal.end) continue;
    if (codec == VideoCodec::kH264) {
      const int type = nal.Type();
      if (type == 5) unit.startsAfresh = true;
      if (type == 1 || type == 5) unit.sliceLayout = Fold(unit.sliceLayout, static_cast<uint64_t>(FirstUe(nal.payload, nal.end) + 2));
      if (type == 6) {
        const int frames = RecoveryFrames(nal.payload, nal.end);
        if (frames >= 0) unit.recoveryFrames = frames;
      }
    } else {
      const int type = (nal.payload[0] >> 1) & 0x3F;
      if (type >= 16 && type <= 21) unit.startsAfresh = true;  // BLA, IDR, CRA
      if (type == 21) unit.cleanRandomAccess = true;
      if (type == 8 || type == 9) unit.skippedLeading = true;
      if (type <= 21 && nal.payload + 2 < nal.end) {
        // A slice segment: whether it starts the picture.
        unit.sliceLayout = Fold(unit.sliceLayout, (nal.payload[2] >> 7) + 1);
      }
    }
    if (nal.end <= from) break;
  }
  return unit;
}

}  // namespace tolvik
