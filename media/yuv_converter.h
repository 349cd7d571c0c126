// YUV 4:2:0 to RGB565 conversion. Its values are those of a process-wide
// lookup table indexed by the six high bits of Y, U and V (64 x 64 x 64
// entries, 512 KB); the converter computes the same values with fixed-point
// arithmetic (media/yuv_rows.h), many pixels at a time.
#pragma once

#include <cstdint>

namespace tolvik {

// Converts a YUV 4:2:0 picture in 2 x 2 blocks; an odd last row or column is
// left untouched. outStride is in bytes; yStride and uvStride are line sizes.
using YuvConverter = void (*)(uint16_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                              int width, int height, int outStride, int yStride, int uvStride);

constexpr int kLutEntries = 64 * 64 * 64;

// Returns the converter for the requested output. Only depth 16 with order 0
// (red in the high bits) exists: that request builds the lookup table when it
// is missing and returns the 16-bit converter. Safe from any thread. Any
// other request returns null. Returns null as well when the table cannot be
// allocated.
YuvConverter SelectConverter(int depth, int order);

// Releases the lookup table; the next SelectConverter builds it again. The
// table is shared by every decoder, so call it only when no stream converts
// (decoders keep it until the process ends).
void FreeConverterTables();

// The lookup table, or null while it is absent. Indexed by
// (v >> 2) << 12 | (u >> 2) << 6 | (y >> 2).
const uint16_t* ConverterLut();

// The clamp table entry for index -384..639: 0 below 0, 255 above 255.
uint8_t ClampValue(int index);

// One lookup-table entry computed directly (the table holds the same values).
uint16_t ComputeLutEntry(int y6, int u6, int v6);

inline uint32_t LutIndex(uint8_t y, uint8_t u, uint8_t v) {
  return (static_cast<uint32_t>(v >> 2) << 12) | (static_cast<uint32_t>(u >> 2) << 6) |
         static_cast<uint32_t>(y >> 2);
}

}  // namespace tolvik
