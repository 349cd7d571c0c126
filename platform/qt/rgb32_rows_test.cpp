#include "platform/qt/rgb32_rows.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "platform/image.h"

namespace tolvik {
namespace {

// Every RGB565 value widens to exactly what Qt makes of it.
TEST(Rgb32Rows, ExpandsEveryValueAsQtDoes) {
  QImage all(256, 256, QImage::Format_RGB16);
  for (int y = 0; y < 256; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(all.scanLine(y));
    for (int x = 0; x < 256; ++x) row[x] = static_cast<uint16_t>(y * 256 + x);
  }
  const QImage expected = all.convertToFormat(QImage::Format_RGB32);
  std::vector<uint32_t> out(256);
  for (int y = 0; y < 256; ++y) {
    ExpandRgb565Row(reinterpret_cast<const uint16_t*>(all.constScanLine(y)), out.data(), 256);
    const auto* want = reinterpret_cast<const uint32_t*>(expected.constScanLine(y));
    for (int x = 0; x < 256; ++x) ASSERT_EQ(out[x], want[x]) << "value " << y * 256 + x;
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

}  // namespace
}  // namespace tolvik
