/*
 * Turns a Windows bitmap file held in memory into an RGB565 image, and reads such a file from disk
 * to feed it. DecodeBitmapFile validates the file header and either a 12-byte core header or one
 * of at least 40 bytes, picks channel masks or a palette by bit count, proves that every stored
 * row lies inside the data, and only then converts. Each rejection returns a default-constructed,
 * empty image.
 */
#include "ui/skin/skin_bitmap_file.h"

#include <cstdio>
#include <vector>

namespace tolvik {
namespace {

// Each side may be at most 8192, and width * height * 2 (the RGB565 output) at most 64 MiB, so
// 5792 x 5792 passes but 5793 x 5793 does not.
constexpr int kMaxSide = 8192;
constexpr uint64_t kMaxBytes = 64u << 20;
constexpr size_t kMaxFileBytes = 200u << 20;

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Extracts one channel under `mask` and scales it to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // A zero mask would make the shift search below run forever.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t bits = mask >> shift;
  int width = 0;
  while (width < 32 && ((bits >> width) & 1)) ++width;
  uint32_t value = (pixel & mask) >> shift;
  const uint32_t max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  // Scales to 0-255 by value * 255 / max: mask 0x7C00 gives shift 10, width 5 and max 31, so a
  // value of 16 becomes 131.
  return static_cast<uint8_t>(static_cast<uint64_t>(value) * 255 / max);
}

}  // namespace

Rgb565Image DecodeBitmapFile(const uint8_t* data, size_t size) {
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return {};
  const uint32_t pixelOffset = Le32(data + 10);
  const uint32_t headerSize = Le32(data + 14);
  if (headerSize < 12 || headerSize > size - 14) return {};
  const uint8_t* h = data + 14;
  int64_t width, height;
  uint32_t bits, compression = 0, coloursUsed = 0;
  size_t paletteEntrySize = 4;
  if (headerSize == 12) {  // core header
    width = Le16(h + 4);
    // Core headers keep the height as signed 16 bits, so a negative value still means top-down.
    height = static_cast<int16_t>(Le16(h + 6));
    bits = Le16(h + 10);
    paletteEntrySize = 3;
  } else {
    if (headerSize < 40) return {};
    width = static_cast<int32_t>(Le32(h + 4));
    height = static_cast<int32_t>(Le32(h + 8));
    bits = Le16(h + 14);
    compression = Le32(h + 16);
    coloursUsed = Le32(h + 32);
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
  if (static_cast<uint64_t>(width) * height * 2 > kMaxBytes) return {};

  uint32_t masks[3] = {0, 0, 0};
  if (compression == 3) {  // bit fields
    if (bits != 16 && bits != 32) return {};
    // The masks sit inside a header of 52 bytes or more, otherwise in the 12 bytes after it, which
    // must then fit in the data.
    const uint8_t* m = headerSize >= 52 ? h + 40 : data + 14 + headerSize;
    if (headerSize < 52 && 14 + headerSize + 12 > size) return {};
    masks[0] = Le32(m);
    masks[1] = Le32(m + 4);
    masks[2] = Le32(m + 8);
  } else if (compression != 0) {
    return {};
  } else if (bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};

  // Unset entries stay 0 (black), so an index past the palette or a truncated palette never reads
  // garbage.
  uint16_t palette[256] = {};
  if (bits <= 8) {
    // A colours-used count of 0 means all 2^bits entries; larger counts are clamped so `palette`
    // never overflows.
    uint32_t entries = coloursUsed ? coloursUsed : (1u << bits);
    if (entries > (1u << bits)) entries = 1u << bits;
    const size_t paletteStart = 14 + static_cast<size_t>(headerSize);
    for (uint32_t i = 0; i < entries; ++i) {
      const size_t at = paletteStart + i * paletteEntrySize;
      if (at + 3 > size) break;
      palette[i] = PackRgb565(data[at + 2], data[at + 1], data[at]);
    }
  }

  // Rows are padded to 4 bytes: 3 pixels at 24 bits are 9 bytes, stored as 12.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  // pixelOffset is checked first so the subtraction cannot wrap.
  if (pixelOffset > size || stride * height > size - pixelOffset) return {};

  Rgb565Image image(static_cast<int>(width), static_cast<int>(height));
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = data + pixelOffset + row * stride;
    // Bottom-up files store the lowest row first, so row 0 goes to y = height - 1.
    const int y = static_cast<int>(topDown ? row : height - 1 - row);
    uint16_t* dst = image.Row(y);
    for (int64_t x = 0; x < width; ++x) {
      switch (bits) {
        case 1:
          dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case 4:
          // The high nibble holds the left pixel, as bit 7 does in 1-bit rows.
          dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
          break;
        case 8:
          dst[x] = palette[src[x]];
          break;
        case 24:
          dst[x] = PackRgb565(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
          break;
        case 16:
        case 32: {
          const uint32_t p = bits == 16 ? Le16(src + x * 2) : Le32(src + x * 4);
          dst[x] = PackRgb565(Channel(p, masks[0]), Channel(p, masks[1]), Channel(p, masks[2]));
          break;
        }
      }
    }
  }
  return image;
}

Rgb565Image LoadBitmapFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > kMaxFileBytes) break;
  }
  std::fclose(file);
  if (bytes.size() > kMaxFileBytes) return {};
  return DecodeBitmapFile(bytes.data(), bytes.size());
}

}  // namespace tolvik
