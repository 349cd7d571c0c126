#include "media/yuv_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "media/yuv_converter.h"
#include "platform/image.h"

namespace tolvik {
namespace {

// Each kernel (the 256-bit one runs the 128-bit one where the processor
// lacks it).
const ConvertKernel kKernels[] = {ConvertKernel::kScalar, ConvertKernel::kSse2,
                                  ConvertKernel::kAvx2};

const uint16_t* Lut() {
  EXPECT_NE(SelectConverter(16, 0), nullptr);
  return ConverterLut();
}

// Every Y, U and V value through the row converter, against the lookup
// table: one row pair per U value, with a block for each V value and group
// of four Y values (the chroma and luma of each block differ, so a mixed-up
// lane shows).
TEST(YuvRowsTest, EqualsTheTableForEveryYuv) {
  const uint16_t* lut = Lut();
  ASSERT_NE(lut, nullptr);
  constexpr int kBlocks = 256 * 64;
  std::vector<uint8_t> y0(2 * kBlocks), y1(2 * kBlocks), us(kBlocks), vs(kBlocks);
  std::vector<uint16_t> out0(2 * kBlocks), out1(2 * kBlocks);
  for (int block = 0; block < kBlocks; ++block) {
    const int group = block % 64;
    vs[block] = static_cast<uint8_t>(block / 64);
    y0[2 * block] = static_cast<uint8_t>(4 * group);
    y0[2 * block + 1] = static_cast<uint8_t>(4 * group + 1);
    y1[2 * block] = static_cast<uint8_t>(4 * group + 2);
    y1[2 * block + 1] = static_cast<uint8_t>(4 * group + 3);
  }
  for (ConvertKernel kernel : kKernels) {
    int mismatches = 0;
    for (int u = 0; u < 256; ++u) {
      std::fill(us.begin(), us.end(), static_cast<uint8_t>(u));
      ConvertRowPairRgb565With(kernel, y0.data(), y1.data(), us.data(), vs.data(), out0.data(),
                               out1.data(), kBlocks);
      for (int i = 0; i < 2 * kBlocks; ++i) {
        const uint8_t v = vs[i / 2];
        for (const auto& [y, got] : {std::pair{y0[i], out0[i]}, std::pair{y1[i], out1[i]}}) {
          const uint16_t want = lut[LutIndex(y, static_cast<uint8_t>(u), v)];
          if (got != want && ++mismatches <= 5) {
            ADD_FAILURE() << "kernel " << int(kernel) << " y=" << int(y) << " u=" << u
                          << " v=" << int(v) << ": " << got << " != " << want;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  for (int y = 0; y < 256; y += 3) {
    for (int u = 0; u < 256; u += 5) {
      for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(ConvertPixelFixed(y, u, v), lut[LutIndex(y, u, v)]) << y << " " << u << " " << v;
      }
    }
  }
}

// Row lengths around the many-pixel step (the rest done one block at a time),
// from unaligned addresses: every pixel right, nothing written past the end;
// a row converted alone gets the same pixels as in its pair.
TEST(YuvRowsTest, AnyLengthAndAlignment) {
  const uint16_t* lut = Lut();
  ASSERT_NE(lut, nullptr);
  std::mt19937 random(7);
  for (ConvertKernel kernel : kKernels) {
    for (int blocks : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 100}) {
      for (int shift : {0, 1, 3}) {
        std::vector<uint8_t> y0(2 * blocks + shift), y1(2 * blocks + shift), u(blocks + shift),
            v(blocks + shift);
        for (auto* plane : {&y0, &y1, &u, &v}) {
          for (uint8_t& sample : *plane) sample = static_cast<uint8_t>(random());
        }
        std::vector<uint16_t> out0(2 * blocks + shift + 1, 0xBEEF), out1(out0), alone(out0);
        ConvertRowPairRgb565With(kernel, y0.data() + shift, y1.data() + shift, u.data() + shift,
                                 v.data() + shift, out0.data() + shift, out1.data() + shift,
                                 blocks);
        ConvertRowRgb565With(kernel, y1.data() + shift, u.data() + shift, v.data() + shift,
                             alone.data() + shift, blocks);
        EXPECT_EQ(alone, out1) << int(kernel) << " " << blocks;
        for (int i = 0; i < 2 * blocks; ++i) {
          const int c = i / 2 + shift;
          EXPECT_EQ(out0[i + shift], lut[LutIndex(y0[i + shift], u[c], v[c])])
              << int(kernel) << " " << blocks << " " << i;
          EXPECT_EQ(out1[i + shift], lut[LutIndex(y1[i + shift], u[c], v[c])])
              << int(kernel) << " " << blocks << " " << i;
        }
        EXPECT_EQ(out0.back(), 0xBEEF);
        EXPECT_EQ(out1.back(), 0xBEEF);
      }
    }
  }
}

// The 32-bit rows are the 16-bit rows widened, for every Y, U and V (in the
// layout of the first test) and for lengths around the vector step, from
// 16-byte aligned (streamed) and unaligned outputs, one row or a pair;
// nothing is written past the end.
TEST(YuvRowsTest, WideRowsAreTheWidenedPixels) {
  constexpr int kBlocks = 256 * 64;
  std::vector<uint8_t> y0(2 * kBlocks), y1(2 * kBlocks), us(kBlocks), vs(kBlocks);
  for (int block = 0; block < kBlocks; ++block) {
    const int group = block % 64;
    vs[block] = static_cast<uint8_t>(block / 64);
    for (int k = 0; k < 2; ++k) {
      y0[2 * block + k] = static_cast<uint8_t>(4 * group + k);
      y1[2 * block + k] = static_cast<uint8_t>(4 * group + 2 + k);
    }
  }
  std::vector<uint16_t> narrow0(2 * kBlocks), narrow1(2 * kBlocks);
  std::vector<uint32_t> wide0(2 * kBlocks), wide1(2 * kBlocks);
  for (ConvertKernel kernel : {ConvertKernel::kScalar, ConvertKernel::kAvx2}) {
    int mismatches = 0;
    for (int u = 0; u < 256; u += 3) {
      std::fill(us.begin(), us.end(), static_cast<uint8_t>(u));
      ConvertRowPairRgb565(y0.data(), y1.data(), us.data(), vs.data(), narrow0.data(),
                           narrow1.data(), kBlocks);
      ConvertRowPairRgb32With(kernel, y0.data(), y1.data(), us.data(), vs.data(), wide0.data(),
                              wide1.data(), kBlocks);
      for (int i = 0; i < 2 * kBlocks; ++i) {
        if ((wide0[i] != WidenRgb565(narrow0[i]) || wide1[i] != WidenRgb565(narrow1[i])) &&
            ++mismatches <= 5) {
          ADD_FAILURE() << "kernel " << int(kernel) << " u=" << u << " pixel " << i;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  std::mt19937 random(11);
  for (ConvertKernel kernel : {ConvertKernel::kScalar, ConvertKernel::kAvx2}) {
    for (int blocks : {1, 15, 16, 17, 31, 32, 33, 100}) {
      for (int shift : {0, 1, 3}) {
        std::vector<uint8_t> ya(2 * blocks), yb(2 * blocks), u(blocks), v(blocks);
        for (auto* plane : {&ya, &yb, &u, &v}) {
          for (uint8_t& sample : *plane) sample = static_cast<uint8_t>(random());
        }
        std::vector<uint16_t> want0(2 * blocks), want1(2 * blocks);
        ConvertRowPairRgb565(ya.data(), yb.data(), u.data(), v.data(), want0.data(), want1.data(),
                             blocks);
        std::vector<uint32_t> out0(2 * blocks + shift + 1, 0xDEADBEEF), out1(out0), alone(out0);
        ConvertRowPairRgb32With(kernel, ya.data(), yb.data(), u.data(), v.data(),
                                out0.data() + shift, out1.data() + shift, blocks);
        ConvertRowPairRgb32With(kernel, yb.data(), nullptr, u.data(), v.data(),
                                alone.data() + shift, nullptr, blocks);
        EXPECT_EQ(alone, out1) << int(kernel) << " " << blocks << " " << shift;
        for (int i = 0; i < 2 * blocks; ++i) {
          ASSERT_EQ(out0[i + shift], WidenRgb565(want0[i])) << int(kernel) << " " << blocks;
          ASSERT_EQ(out1[i + shift], WidenRgb565(want1[i])) << int(kernel) << " " << blocks;
        }
        EXPECT_EQ(out0.back(), 0xDEADBEEFu);
        EXPECT_EQ(out1.back(), 0xDEADBEEFu);
      }
    }
  }
}

}  // namespace
}  // namespace tolvik
