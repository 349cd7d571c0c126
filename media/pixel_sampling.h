// Half-pixel sampling shared by the RGB565 scalers and the fused YUV path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvik {

inline uint16_t Average2(uint16_t a, uint16_t b) {
  const uint32_t r = ((a >> 11) + (b >> 11)) >> 1;
  const uint32_t g = (((a >> 5) & 63u) + ((b >> 5) & 63u)) >> 1;
  const uint32_t bl = ((a & 31u) + (b & 31u)) >> 1;
  return static_cast<uint16_t>((r << 11) | (g << 5) | bl);
}

inline uint16_t Average4(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  const uint32_t r = ((a >> 11) + (b >> 11) + (c >> 11) + (d >> 11)) >> 2;
  const uint32_t g =
      (((a >> 5) & 63u) + ((b >> 5) & 63u) + ((c >> 5) & 63u) + ((d >> 5) & 63u)) >> 2;
  const uint32_t bl = ((a & 31u) + (b & 31u) + (c & 31u) + (d & 31u)) >> 2;
  return static_cast<uint16_t>((r << 11) | (g << 5) | bl);
}

// Samples half-pixel position (h, w): fetch(row, column) returns one source
// pixel.
template <class Fetch>
inline uint16_t SampleHalfPixel(int h, int w, const Fetch& fetch) {
  const int row = h >> 1;
  const int column = w >> 1;
  if (h & 1) {
    if (w & 1) {
      return Average4(fetch(row, column), fetch(row, column + 1), fetch(row + 1, column),
                      fetch(row + 1, column + 1));
    }
    return Average2(fetch(row, column), fetch(row + 1, column));
  }
  if (w & 1) return Average2(fetch(row, column), fetch(row, column + 1));
  return fetch(row, column);
}

// Walks a destination through the maps. Without rotation the destination pixel
// (i, j) is sample(rows[i], columns[j]); with rotation, source-row sample i and
// source-column sample j land at destination (row j, column dstWidth-1-i).
template <class Fetch>
inline void ResampleWithMaps(const int* rows, const int* columns, int dstWidth, int dstHeight,
                             bool rotate, const Fetch& fetch, uint16_t* dst) {
  if (!rotate) {
    for (int i = 0; i < dstHeight; ++i) {
      uint16_t* out = dst + static_cast<std::ptrdiff_t>(i) * dstWidth;
      const int h = rows[i];
      for (int j = 0; j < dstWidth; ++j) out[j] = SampleHalfPixel(h, columns[j], fetch);
    }
    return;
  }
  for (int i = 0; i < dstWidth; ++i) {
    const int h = rows[i];
    uint16_t* out = dst + (dstWidth - 1 - i);
    for (int j = 0; j < dstHeight; ++j) {
      out[static_cast<std::ptrdiff_t>(j) * dstWidth] = SampleHalfPixel(h, columns[j], fetch);
    }
  }
}

}  // namespace tolvik
