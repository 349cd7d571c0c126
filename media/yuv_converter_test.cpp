#include "media/yuv_converter.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvik {
namespace {

uint16_t Convert(uint8_t y, uint8_t u, uint8_t v) {
  YuvConverter convert = SelectConverter(16, 0);
  EXPECT_NE(convert, nullptr);
  uint8_t yPlane[4] = {y, y, y, y};
  uint16_t out[4] = {};
  convert(out, yPlane, &u, &v, 2, 2, 4, 2, 1);
  EXPECT_EQ(out[0], out[3]);
  return out[0];
}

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

TEST(YuvConverterTest, TableMatchesFormulaAndClamps) {
  ASSERT_NE(SelectConverter(16, 0), nullptr);
  const uint16_t* lut = ConverterLut();
  ASSERT_NE(lut, nullptr);
  for (int index = 0; index < kLutEntries; index += 97) {
    EXPECT_EQ(lut[index], ComputeLutEntry(index & 63, (index >> 6) & 63, index >> 12));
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
  EXPECT_EQ(ConverterLut(), nullptr);
  ASSERT_NE(SelectConverter(16, 0), nullptr);
  EXPECT_NE(ConverterLut(), nullptr);
}

TEST(YuvConverterTest, SharesChromaPerBlockAndLeavesOddEdgesAlone) {
  YuvConverter convert = SelectConverter(16, 0);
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
        const int block = column / 2;
        EXPECT_EQ(got, ComputeLutEntry(y[row * width + column] >> 2, u[block] >> 2, v[block] >> 2));
      }
    }
  }
}

}  // namespace
}  // namespace tolvik
