/*
 * Tests the bitmap decoder on hand-built files: an 8-bit paletted picture and a top-down 24-bit
 * one give the expected RGB565 pixels, while single-field corruptions, every truncation of a valid
 * file and a missing path all give empty images.
 */
#include "ui/skin/skin_bitmap_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvik {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

// A bitmap file with a 40-byte header; `rows` holds the stored rows.
std::vector<uint8_t> Bitmap(int width, int height, int bits, const std::vector<uint8_t>& palette,
                            const std::vector<uint8_t>& rows) {
  // Pixel data starts right after the palette; compression and colours-used stay 0, so the decoder
  // takes 2^bits palette entries and reads past the given ones into row bytes, which the test's
  // pixel indices never use.
  const size_t offset = 14 + 40 + palette.size();
  std::vector<uint8_t> b(offset);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(offset + rows.size()));
  Put32(b, 10, static_cast<uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(bits));
  std::copy(palette.begin(), palette.end(), b.begin() + 54);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(SkinBitmapFile, DecodesPalettedAndTrueColourRows) {
  // 8 bits, 3 x 2, bottom-up: the first stored row is the bottom one.
  const std::vector<uint8_t> palette = {0, 0, 255, 0, 0, 255, 0, 0};  // red, green (B, G, R, 0)
  // Each 3-pixel row is padded to 4 bytes; the first stored row, all index 1 (green), is the
  // bottom one, y = 1.
  auto eight = Bitmap(3, 2, 8, palette, {1, 1, 1, 0, 0, 0, 0, 0});
  Rgb565Image a = DecodeBitmapFile(eight.data(), eight.size());
  ASSERT_EQ(a.Width(), 3);
  EXPECT_EQ(a.At(0, 0), 0xF800);
  EXPECT_EQ(a.At(2, 1), 0x07E0);

  // 24 bits, top-down (negative height), one blue and one white pixel.
  auto rgb = Bitmap(2, 1, 24, {}, {255, 0, 0, 255, 255, 255, 0, 0});
  // Height -1 makes the file top-down; each 2-pixel row is 6 bytes padded to 8, and the first
  // pixel's bytes 255, 0, 0 are B, G, R, giving blue.
  Put32(rgb, 22, static_cast<uint32_t>(-1));
  Rgb565Image b = DecodeBitmapFile(rgb.data(), rgb.size());
  ASSERT_EQ(b.Height(), 1);
  EXPECT_EQ(b.At(0, 0), 0x001F);
  EXPECT_EQ(b.At(1, 0), 0xFFFF);
}

TEST(SkinBitmapFile, RefusesWhatItCannotRead) {
  auto good = Bitmap(2, 2, 24, {}, std::vector<uint8_t>(16, 7));
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    bool wide;
  } cases[] = {
      {"not BM", 0, 'X', false},       {"RLE compression", 30, 1, true},
      {"lying width", 18, 9000, true}, {"rows beyond the file", 22, 100, true},
      {"bad bit count", 28, 7, false}, {"pixel offset beyond the file", 10, 100000, true},
  };
  for (const Case& c : cases) {
    auto bad = good;
    if (c.wide) {
      Put32(bad, c.at, c.value);
    } else {
      bad[c.at] = static_cast<uint8_t>(c.value);
    }
    EXPECT_TRUE(DecodeBitmapFile(bad.data(), bad.size()).IsEmpty()) << c.name;
  }
  // Every shorter prefix fails: below 54 bytes the header does not fit, and up to 69 the 16 row
  // bytes do not.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_TRUE(DecodeBitmapFile(good.data(), n).IsEmpty()) << n;
  }
  EXPECT_TRUE(LoadBitmapFile("/nonexistent/x.bmp").IsEmpty());
}

}  // namespace
}  // namespace tolvik
