// The desktop video area's repaint: the repainted part of the picture lands
// in the window's raster at device pixels with Qt's own widening of RGB565,
// whether written straight into a 32-bit raster or drawn through Qt, and
// nothing outside the repainted part of the video rectangle changes.
#include "platform/qt/video_area.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <ostream>
#include <random>
#include <vector>

namespace tolvik {
namespace {

constexpr QRgb kMarker = 0xFF123456u;

struct Case {
  const char* name;
  int ratio;
  QImage::Format format;  // the window's raster
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class VideoAreaPaint : public ::testing::TestWithParam<Case> {};

TEST_P(VideoAreaPaint, RepaintedPartShowsThePictureAtDevicePixels) {
  const Case c = GetParam();
  const Rect video{10, 20, 210, 170};  // window coordinates
  VideoArea area(nullptr);
  area.Resize(video, c.ratio);
  ASSERT_EQ(area.Width(), video.Width() * c.ratio);
  ASSERT_EQ(area.Height(), video.Height() * c.ratio);
  std::vector<uint16_t> picture(static_cast<size_t>(area.Width()) * area.Height());
  std::mt19937 random(3);
  for (uint16_t& pixel : picture) pixel = static_cast<uint16_t>(random());
  area.DrawPixels(0, 0, area.Width(), area.Height(), picture.data(), area.Width());
  const QImage expected = QImage(reinterpret_cast<const uchar*>(picture.data()), area.Width(),
                                 area.Height(), area.Width() * 2, QImage::Format_RGB16)
                              .convertToFormat(QImage::Format_RGB32);

  QImage window(240 * c.ratio, 200 * c.ratio, c.format);
  window.fill(kMarker);
  window.setDevicePixelRatio(c.ratio);
  // One part inside the video, one reaching past its right and bottom edges.
  const QRect inside(30, 40, 50, 30), across(150, 120, 90, 80);
  {
    QPainter painter(&window);
    area.Paint(painter, QRegion(inside) + QRegion(across));
  }
  const QImage shown = window.convertToFormat(QImage::Format_RGB32);
  const QRect videoRect(video.left, video.top, video.Width(), video.Height());
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QPoint at(x / c.ratio, y / c.ratio);
      const bool repainted = videoRect.contains(at) && (inside.contains(at) || across.contains(at));
      const QRgb want =
          repainted ? expected.pixel(x - video.left * c.ratio, y - video.top * c.ratio) : kMarker;
      ASSERT_EQ(shown.pixel(x, y), want) << c.name << " at " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, VideoAreaPaint,
    ::testing::Values(Case{"written straight", 1, QImage::Format_RGB32},
                      Case{"straight, two device pixels each", 2,
                           QImage::Format_ARGB32_Premultiplied},
                      Case{"through Qt", 1, QImage::Format_RGB888},
                      Case{"through Qt, two device pixels each", 2, QImage::Format_RGB888}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace tolvik
