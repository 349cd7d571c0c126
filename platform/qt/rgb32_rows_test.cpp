#include "platform/qt/rgb32_rows.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/image.h"
#include "platform/window_surface.h"

namespace tolvik {
namespace {

const RowKernel kKernels[] = {RowKernel::kScalar, RowKernel::kSse2, RowKernel::kAvx2};

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

// Every RGB565 value widens to exactly what Qt makes of it, through each
// kernel (in rows long enough for the streaming stores).
TEST(Rgb32Rows, ExpandsEveryValueAsQtDoes) {
  if (!HasAvx2()) std::printf("no AVX2 here: its kernel runs the 128-bit one\n");
  QImage all(1024, 64, QImage::Format_RGB16);
  for (int y = 0; y < 64; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(all.scanLine(y));
    for (int x = 0; x < 1024; ++x) row[x] = static_cast<uint16_t>(y * 1024 + x);
  }
  const QImage expected = all.convertToFormat(QImage::Format_RGB32);
  std::vector<uint32_t> out(1024);
  for (RowKernel kernel : kKernels) {
    for (int y = 0; y < 64; ++y) {
      ExpandRgb565RowWith(kernel, reinterpret_cast<const uint16_t*>(all.constScanLine(y)),
                          out.data(), 1024);
      const auto* want = reinterpret_cast<const uint32_t*>(expected.constScanLine(y));
      for (int x = 0; x < 1024; ++x) {
        ASSERT_EQ(out[x], want[x]) << "kernel " << int(kernel) << " value " << y * 1024 + x;
      }
    }
  }
}

// Short and long rows at every alignment of source and destination: the
// head before an aligned store, the vector body and the tail all land on
// their own pixels and nothing beyond the row is written.
TEST(Rgb32Rows, AnyLengthAndAlignmentWritesExactlyTheRow) {
  std::vector<uint16_t> in(1100);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(i * 40503u + 17);
  std::vector<uint32_t> out(1100);
  for (RowKernel kernel : kKernels) {
    for (int count : {0, 1, 7, 8, 15, 16, 17, 33, 511, 512, 513, 1027}) {
      for (int offset = 0; offset < 8; ++offset) {
        std::fill(out.begin(), out.end(), 0x12345678u);
        ExpandRgb565RowWith(kernel, in.data() + offset, out.data() + offset, count);
        for (int i = 0; i < static_cast<int>(out.size()); ++i) {
          uint32_t want = 0x12345678u;
          if (i >= offset && i < offset + count)
            ExpandRgb565RowWith(RowKernel::kScalar, &in[i], &want, 1);
          ASSERT_EQ(out[i], want) << "kernel " << int(kernel) << " count " << count << " offset "
                                  << offset << " at " << i;
        }
      }
    }
  }
}

// Written straight into a translated raster, or refused where Qt must draw.
TEST(Rgb32Rows, WritesIntoTheRasterAtThePaintersOffsetOrDeclines) {
  Rgb565Image picture(8, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) picture.At(x, y) = static_cast<uint16_t>(0x1234 + 97 * (y * 8 + x));
  }
  QImage target(20, 20, QImage::Format_RGB32);
  target.fill(0xFF000000u);
  {
    QPainter painter(&target);
    painter.translate(5, 7);
    ASSERT_TRUE(WriteRgb565Direct(painter, picture, QRect(2, 1, 4, 3)));
  }
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 7 && x < 11 && y >= 8 && y < 11;
      uint32_t want = 0xFF000000u;
      if (inside) ExpandRgb565Row(&picture.At(x - 5, y - 7), &want, 1);
      ASSERT_EQ(target.pixel(x, y), want) << x << "," << y;
    }
  }
  QImage turned(40, 40, QImage::Format_RGB32);
  QPainter quarter(&turned);
  quarter.rotate(90);
  EXPECT_FALSE(WriteRgb565Direct(quarter, picture, QRect(0, 0, 8, 6)));
  quarter.end();
  QImage sixteen(20, 20, QImage::Format_RGB16);
  QPainter other(&sixteen);
  EXPECT_FALSE(WriteRgb565Direct(other, picture, QRect(0, 0, 8, 6)));
  other.end();
  QPainter outside(&target);
  outside.translate(15, 15);
  EXPECT_FALSE(WriteRgb565Direct(outside, picture, QRect(0, 0, 8, 6)));
}

// A source whose pixel (x, y) is a fixed function of its place; it counts the
// rows it is asked for.
class PatternSource final : public PictureSource {
 public:
  PatternSource(int width, int height, bool wide = false)
      : width_(width), height_(height), wide_(wide) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void ReadRows(int top, int count, uint16_t* out, int stride) const override {
    for (int row = 0; row < count; ++row) {
      for (int x = 0; x < width_; ++x) out[row * stride + x] = Pixel(x, top + row);
    }
    rowsRead += count;
  }
  // With `wide`, rows also come straight as 32-bit pixels.
  bool ReadWideRows(int top, int count, uint32_t* out, std::ptrdiff_t stride) const override {
    if (!wide_) return false;
    for (int row = 0; row < count; ++row) {
      for (int x = 0; x < width_; ++x) out[row * stride + x] = WidenRgb565(Pixel(x, top + row));
    }
    return true;
  }
  static uint16_t Pixel(int x, int y) { return static_cast<uint16_t>(0x8421 + 131 * x + 7919 * y); }
  mutable int rowsRead = 0;

 private:
  int width_, height_;
  bool wide_;
};

// A source over the image is widened band by band, or taken straight as
// 32-bit rows where it gives them, to the same pixels as the image with the
// source's rows copied in: whole, and for repaints that cut it anywhere (odd
// rows, part of its columns, beside it).
class Rgb32RowsOver : public ::testing::TestWithParam<bool> {};

TEST_P(Rgb32RowsOver, SourceOverTheImageWidensAsItsPixelsWould) {
  Rgb565Image image(1100, 90);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) image.At(x, y) = static_cast<uint16_t>(3 * x + 5 * y);
  }
  const Rect over{30, 7, 1030, 77};  // 1000 x 70, several bands
  const PatternSource source(over.Width(), over.Height(), GetParam());
  Rgb565Image flat = image;
  for (int y = 0; y < over.Height(); ++y) {
    for (int x = 0; x < over.Width(); ++x)
      flat.At(over.left + x, over.top + y) = PatternSource::Pixel(x, y);
  }
  for (const QRect& part : {QRect(0, 0, 1100, 90), QRect(31, 8, 1000, 69), QRect(500, 41, 3, 5),
                            QRect(0, 0, 1100, 7), QRect(1040, 0, 60, 90)}) {
    QImage layered(1110, 95, QImage::Format_RGB32), plain(1110, 95, QImage::Format_RGB32);
    layered.fill(0xFF000000u);
    plain.fill(0xFF000000u);
    {
      QPainter painter(&layered);
      painter.translate(4, 3);
      ASSERT_TRUE(WriteRgb565Direct(painter, image, part, &source, over));
    }
    {
      QPainter painter(&plain);
      painter.translate(4, 3);
      ASSERT_TRUE(WriteRgb565Direct(painter, flat, part));
    }
    EXPECT_TRUE(layered == plain) << part.x() << "," << part.y() << " " << part.width() << "x"
                                  << part.height();
  }
  // A source that is not the size of its place is refused.
  QImage target(1110, 95, QImage::Format_RGB32);
  QPainter painter(&target);
  EXPECT_FALSE(WriteRgb565Direct(painter, image, QRect(0, 0, 10, 10), &source,
                                 Rect{0, 0, over.Width() - 1, over.Height()}));
}

INSTANTIATE_TEST_SUITE_P(BandsOrWideRows, Rgb32RowsOver, ::testing::Bool());

}  // namespace
}  // namespace tolvik
