/*
 * Checks the 16-bit converter against hand-worked RGB565 values and against the shared lookup
 * table. It also checks the clamp table, that freeing the table makes the next SelectConverter
 * rebuild it, and that only whole 2 x 2 blocks are written, with each block's two rows sharing one
 * chroma pair.
 */
#include "media/yuv_converter.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvik {
namespace {

// Converts a single 2 x 2 block of equal luma: outStride 4 bytes is two pixels, yStride 2,
// uvStride 1. out[0] matching out[3] shows the second row used the same chroma.
uint16_t Convert(uint8_t y, uint8_t u, uint8_t v) {
  YuvConverter convert = SelectConverter(16, 0);
  EXPECT_NE(convert, nullptr);
  uint8_t yPlane[4] = {y, y, y, y};
  uint16_t out[4] = {};
  convert(out, yPlane, &u, &v, 2, 2, 4, 2, 1);
  EXPECT_EQ(out[0], out[3]);
  return out[0];
}

// For 128, 128, 128: red (128 >> 3) << 11 = 0x8000, green (128 >> 2) << 5 = 0x400, blue 128 >> 3 =
// 0x10, giving 0x8410. The samples shifted right by 2 are the table test's first four cases, so
// the fixed-point path must agree with the table.
TEST(YuvConverterTest, KnownColours) {
  struct Case {
    uint8_t y, u, v;
    uint16_t expected;
  } cases[] = {
      {128, 128, 128, 0x8410}, {255, 128, 128, 0xFFFF}, {0, 128, 128, 0x0000},
      {81, 90, 240, 0xE861},   {3, 131, 129, 0x0000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.y, c.u, c.v), c.expected) << int(c.y) << " " << int(c.u) << " " << int(c.v);
  }
}

// Entries worked out by hand from the conversion formulas (integer division
// truncating, each channel clamped to 0..255): every channel clamped high and
// low, a fraction that rounding would carry into the next step of a channel,
// and samples whose U and V differ so that a swapped index shows.
TEST(YuvConverterTest, TableHoldsIndependentlyComputedEntriesAndClamps) {
  ASSERT_NE(SelectConverter(16, 0), nullptr);
  const uint16_t* lut = ConverterLut();
  ASSERT_NE(lut, nullptr);
  struct Case {
    int y6, u6, v6;
    uint16_t expected;  // R, G, B before packing
  } cases[] = {
      {32, 32, 32, 0x8410},  // 128 128 128
      {63, 32, 32, 0xFFFF},  // 252 252 252
      {0, 32, 32, 0x0000},   // 0 0 0
      {20, 22, 60, 0xE861},  // 233 15 10
      {40, 10, 50, 0xFC40},  // 258.7 -> 255, 139.3 -> 139, 7.584 -> 7
      {10, 50, 5, 0x02D4},   // below 0 -> 0, 91, 164
      {5, 10, 50, 0x7000},   // 118, below 0 -> 0, below 0 -> 0
      {63, 0, 63, 0xFE83},   // 255, 208, 30
      {0, 63, 0, 0x017A},    // 0, 47.68 -> 47, 214
      {45, 12, 40, 0xDDC5},  // 223, 184, 41
      {0, 32, 48, 0x5000},   // 87.744 -> 87, below 0 -> 0, 0
  };
  for (const Case& c : cases) {
    // v6 * 4096 + u6 * 64 + y6 is LutIndex with the samples already cut to 6 bits.
    EXPECT_EQ(lut[c.v6 * 4096 + c.u6 * 64 + c.y6], c.expected)
        << c.y6 << " " << c.u6 << " " << c.v6;
  }
  EXPECT_EQ(ClampValue(-384), 0);
  EXPECT_EQ(ClampValue(-1), 0);
  EXPECT_EQ(ClampValue(200), 200);
  EXPECT_EQ(ClampValue(639), 255);
  EXPECT_EQ(SelectConverter(24, 0), nullptr);
  EXPECT_EQ(SelectConverter(16, 1), nullptr);
}

TEST(YuvConverterTest, FreedTableIsRebuiltOnSelect) {
  ASSERT_NE(SelectConverter(16, 0), nullptr);
  FreeConverterTables();
  // The published pointer is null once freed, until SelectConverter builds the table again.
  EXPECT_EQ(ConverterLut(), nullptr);
  ASSERT_NE(SelectConverter(16, 0), nullptr);
  EXPECT_NE(ConverterLut(), nullptr);
}

TEST(YuvConverterTest, SharesChromaPerBlockAndLeavesOddEdgesAlone) {
  YuvConverter convert = SelectConverter(16, 0);
  // Odd sizes give blocksX 2 and blocksY 1, so row 2 and column 4 must keep the 0x1234 fill.
  const int width = 5, height = 3;
  std::vector<uint8_t> y(width * height);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 17);
  uint8_t u[2] = {100, 200};
  uint8_t v[2] = {50, 150};
  std::vector<uint16_t> out(width * height, 0x1234);
  convert(out.data(), y.data(), u, v, width, height, width * 2, width, 2);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const uint16_t got = out[row * width + column];
      if (row >= 2 || column >= 4) {
        EXPECT_EQ(got, 0x1234) << row << "," << column;
      } else {
        // Columns 0-1 use u[0], v[0] and columns 2-3 use u[1], v[1], in both rows.
        const int block = column / 2;
        EXPECT_EQ(got, ComputeLutEntry(y[row * width + column] >> 2, u[block] >> 2, v[block] >> 2));
      }
    }
  }
}

}  // namespace
}  // namespace tolvik
