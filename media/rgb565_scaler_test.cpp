#include "media/rgb565_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "media/fused_picture.h"
#include "media/yuv_converter.h"

namespace tolvik {
namespace {

// The sampling rule written out plainly, to check the scalers against.
uint16_t ReferenceSample(const std::vector<uint16_t>& src, int width, int h, int w) {
  const int row = h / 2, column = w / 2;
  std::vector<uint16_t> taken{src[row * width + column]};
  if (w & 1) taken.push_back(src[row * width + column + 1]);
  if (h & 1) taken.push_back(src[(row + 1) * width + column]);
  if ((h & 1) && (w & 1)) taken.push_back(src[(row + 1) * width + column + 1]);
  int r = 0, g = 0, b = 0;
  for (uint16_t p : taken) {
    r += p >> 11;
    g += (p >> 5) & 63;
    b += p & 31;
  }
  const int n = static_cast<int>(taken.size());
  return static_cast<uint16_t>(((r / n) << 11) | ((g / n) << 5) | (b / n));
}

std::vector<int> Map(int n, int M) {
  std::vector<int> out(M, -1);
  BuildIndexMap(n, M, out.data());
  return out;
}

TEST(IndexMapTest, SameSizeIsEveryPixel) {
  const std::vector<int> map = Map(7, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(map[i], 2 * i);
}

TEST(IndexMapTest, CifToVideoArea) {
  const std::vector<int> rows = Map(288, 192);
  EXPECT_EQ((std::vector<int>(rows.begin(), rows.begin() + 4)), (std::vector<int>{0, 3, 6, 9}));
  EXPECT_EQ(rows.back(), 574);
  const std::vector<int> columns = Map(352, 240);
  EXPECT_EQ((std::vector<int>(columns.begin(), columns.begin() + 3)), (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(columns.back(), 702);
}

TEST(IndexMapTest, StretchesAndStaysInside) {
  EXPECT_EQ(Map(2, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Map(2, 4), (std::vector<int>{0, 1, 1, 2}));
  for (int n : {2, 3, 17, 352, 1920}) {
    for (int M : {1, 2, 5, 192, 240, 1080}) {
      const std::vector<int> map = Map(n, M);
      EXPECT_EQ(map.front(), 0);
      if (M > 1) {
        EXPECT_EQ(map.back(), 2 * n - 2) << n << "->" << M;
      }
      for (int i = 1; i < M; ++i) ASSERT_GE(map[i], map[i - 1]) << n << "->" << M;
    }
  }
}

TEST(ScaleRgb565Test, StretchesAverageChannelsSeparately) {
  const uint16_t a = 0xF800;  // red
  const uint16_t b = 0x07FF;  // cyan
  const uint16_t row[2] = {a, b};
  uint16_t three[3];
  ScaleRgb565(row, 2, 1, three, 3, 1);
  EXPECT_EQ(three[0], a);
  EXPECT_EQ(three[1], static_cast<uint16_t>((15 << 11) | (31 << 5) | 15));
  EXPECT_EQ(three[2], b);
  uint16_t four[4];
  ScaleRgb565(row, 2, 1, four, 4, 1);
  EXPECT_EQ(four[0], a);
  EXPECT_EQ(four[1], three[1]);
  EXPECT_EQ(four[2], three[1]);
  EXPECT_EQ(four[3], b);
  // Four neighbours: each field summed and divided by 4, truncated.
  const uint16_t square[4] = {0xFFFF, 0x0000, 0x0841, 0x0000};
  uint16_t middle[9];
  ScaleRgb565(square, 2, 2, middle, 3, 3);
  EXPECT_EQ(middle[4], static_cast<uint16_t>((8 << 11) | (16 << 5) | 8));
}

// With the vector line sums and with the plain loops.
TEST(ScaleRgb565Test, FollowsTheSamplingRule) {
  std::mt19937 random(11);
  struct Job {
    int sw, sh, dw, dh;
  } jobs[] = {{37, 23, 50, 40}, {352, 288, 240, 192}, {5, 9, 3, 2}, {2, 2, 9, 9}, {1920, 8, 289, 5}};
  for (const Job& job : jobs) {
    std::vector<uint16_t> src(static_cast<size_t>(job.sw) * job.sh);
    for (uint16_t& p : src) p = static_cast<uint16_t>(random());
    const std::vector<int> rows = Map(job.sh, job.dh), columns = Map(job.sw, job.dw);
    for (const bool vector : {true, false}) {
      ScalePlan plan;
      plan.UseVector(vector);
      plan.Prepare(job.sw, job.sh, job.dw, job.dh, false);
      std::vector<uint16_t> scaled(static_cast<size_t>(job.dw) * job.dh);
      ResampleRgb565(plan, src.data(), job.sw, scaled.data());
      for (int i = 0; i < job.dh; ++i) {
        for (int j = 0; j < job.dw; ++j) {
          ASSERT_EQ(scaled[i * job.dw + j], ReferenceSample(src, job.sw, rows[i], columns[j]))
              << job.sw << "x" << job.sh << " at " << i << "," << j << " vector " << vector;
        }
      }
      // Turned: the destination is dh wide and dw high.
      plan.Prepare(job.sw, job.sh, job.dh, job.dw, true);
      std::vector<uint16_t> turned(static_cast<size_t>(job.dw) * job.dh);
      ResampleRgb565(plan, src.data(), job.sw, turned.data());
      for (int i = 0; i < job.dh; ++i) {
        for (int j = 0; j < job.dw; ++j) {
          ASSERT_EQ(turned[j * job.dh + (job.dh - 1 - i)],
                    ReferenceSample(src, job.sw, rows[i], columns[j]))
              << job.sw << "x" << job.sh << " turned, vector " << vector;
        }
      }
    }
  }
}

TEST(ScaleRgb565Test, SameSizeCopies) {
  std::vector<uint16_t> src(6 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 2711);
  std::vector<uint16_t> dst(src.size());
  ScaleRgb565(src.data(), 6, 4, dst.data(), 6, 4);
  EXPECT_EQ(dst, src);
}

TEST(RotateScaleRgb565Test, QuarterTurnClockwise) {
  // 3 wide, 2 high: a b c / d e f  turns into  d a / e b / f c.
  const uint16_t src[6] = {1, 2, 3, 4, 5, 6};
  uint16_t dst[6] = {};
  RotateScaleRgb565(src, 3, 2, dst, 2, 3);
  EXPECT_EQ((std::vector<uint16_t>(dst, dst + 6)), (std::vector<uint16_t>{4, 1, 5, 2, 6, 3}));
  // A red top-left pixel ends at the top-right corner of a scaled picture.
  std::vector<uint16_t> picture(352 * 288, 0);
  picture[0] = 0xF800;
  std::vector<uint16_t> turned(240 * 320, 0);
  RotateScaleRgb565(picture.data(), 352, 288, turned.data(), 240, 320);
  EXPECT_EQ(turned[239], 0xF800);
  EXPECT_EQ(turned[0], 0);
}

TEST(FusedPictureTest, SplitTablesEqualTheLookupTable) {
  ASSERT_NE(SelectConverter(16, 0), nullptr);
  const uint16_t* lut = ConverterLut();
  for (int index = 0; index < kLutEntries; ++index) {
    const int y = (index & 63) << 2, u = ((index >> 6) & 63) << 2, v = (index >> 12) << 2;
    ASSERT_EQ(ConvertPixelSplit(y, u, v), lut[index]) << y << " " << u << " " << v;
  }
}

// The fused path must give the same bits as converting the whole picture and
// then scaling it, for every size and both directions.
TEST(FusedPictureTest, MatchesConvertThenScale) {
  YuvConverter convert = SelectConverter(16, 0);
  ASSERT_NE(convert, nullptr);
  std::mt19937 random(7);
  struct Job {
    int sw, sh, dw, dh;
    bool rotate;
  } jobs[] = {{352, 288, 240, 192, false},
              {176, 144, 240, 192, false},
              {640, 480, 240, 320, true},
              {1280, 720, 320, 480, true},
              {64, 48, 800, 480, false},
              // Stretched by more than two over more than one run of the
              // row converter: samples ask again for a column left behind.
              {96, 64, 800, 480, false},
              {352, 288, 1156, 650, false},
              {2, 2, 5, 7, true},
              // The same size (converted straight) and one row more (resampled).
              {96, 64, 96, 64, false},
              {96, 64, 96, 65, false},
              // A desktop window's video area (most columns touched, in runs
              // with gaps) and a downscale by eight (few columns touched).
              {1920, 1080, 1156, 650, false},
              {1920, 1080, 240, 136, false},
              // Wall tiles: most rows are not asked for, and their
              // neighbours must not be taken as converted along.
              {352, 288, 60, 48, false},
              {704, 576, 120, 96, false},
              {704, 576, 118, 97, false},
              // Full screen: at the picture's own size, and stretched to it.
              {1920, 1080, 1920, 1080, false},
              {1280, 720, 1920, 1080, false}};
  for (const Job& job : jobs) {
    const int yStride = job.sw + 32;
    const int uvStride = job.sw / 2 + 16;
    std::vector<uint8_t> y(static_cast<size_t>(yStride) * job.sh);
    std::vector<uint8_t> u(static_cast<size_t>(uvStride) * job.sh / 2);
    std::vector<uint8_t> v(u.size());
    for (auto* plane : {&y, &u, &v}) {
      for (uint8_t& sample : *plane) sample = static_cast<uint8_t>(random());
    }
    std::vector<uint16_t> whole(static_cast<size_t>(job.sw) * job.sh);
    convert(whole.data(), y.data(), u.data(), v.data(), job.sw, job.sh, job.sw * 2, yStride,
            uvStride);
    // Scaled with the plain loops; the fused path below sums with vectors
    // where the processor has them.
    std::vector<uint16_t> expected(static_cast<size_t>(job.dw) * job.dh);
    ScalePlan plain;
    plain.UseVector(false);
    plain.Prepare(job.sw, job.sh, job.dw, job.dh, job.rotate);
    ResampleRgb565(plain, whole.data(), job.sw, expected.data());
    YuvPicture picture{y.data(), u.data(), v.data(), yStride, uvStride, job.sw, job.sh};
    ASSERT_TRUE(CanResampleYuv(picture));
    ScalePlan plan;
    plan.Prepare(job.sw, job.sh, job.dw, job.dh, job.rotate);
    std::vector<uint16_t> fused(expected.size(), 0xABCD);
    ResampleYuvToRgb565(plan, picture, fused.data());
    EXPECT_EQ(fused, expected) << job.sw << "x" << job.sh << " -> " << job.dw << "x" << job.dh;
    // Into rows wider than the picture: the same pixels, the rest untouched.
    const int stride = job.dw + 3;
    std::vector<uint16_t> wide(static_cast<size_t>(stride) * job.dh, 0xABCD);
    ResampleYuvToRgb565(plan, picture, wide.data(), stride);
    bool same = true;
    for (int row = 0; row < job.dh && same; ++row) {
      for (int x = 0; x < stride && same; ++x) {
        const uint16_t want = x < job.dw ? expected[static_cast<size_t>(row) * job.dw + x] : 0xABCD;
        same = wide[static_cast<size_t>(row) * stride + x] == want;
      }
    }
    EXPECT_TRUE(same) << "stride " << stride << ": " << job.sw << "x" << job.sh << " -> " << job.dw
                      << "x" << job.dh;
    if (job.rotate) continue;
    // Made a band of rows at a time, even bands (converted straight at the
    // picture's size) and odd ones, each on its own or going on with the
    // source rows the last one converted: the same rows as the whole
    // picture's.
    for (const int band : {16, 5, -16, -5}) {
      const bool resume = band < 0;
      const int rowsPerBand = resume ? -band : band;
      std::vector<uint16_t> rows(static_cast<size_t>(job.dw) * rowsPerBand);
      ResampleCarry carry;
      bool banded = true;
      for (int top = 0; top < job.dh && banded; top += rowsPerBand) {
        const int count = std::min(rowsPerBand, job.dh - top);
        std::fill(rows.begin(), rows.end(), 0xABCD);
        ResampleYuvToRgb565(plan, picture, rows.data(), job.dw, top, count, resume && top > 0,
                            resume ? &carry : nullptr);
        banded = std::equal(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(count) * job.dw,
                            expected.begin() + static_cast<ptrdiff_t>(top) * job.dw);
      }
      EXPECT_TRUE(banded) << "bands of " << band << ": " << job.sw << "x" << job.sh << " -> "
                          << job.dw << "x" << job.dh;
    }
  }
}

}  // namespace
}  // namespace tolvik
