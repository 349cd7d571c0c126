// The desktop video area's repaint: the repainted part of the pictures lands
// in the window's raster at device pixels with Qt's own widening of RGB565,
// whether written straight into a 32-bit raster or drawn through Qt, and
// nothing outside the repainted part of the video rectangle changes.
#include "platform/qt/video_area.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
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

// Paints `region` of the area into a fresh window raster of the case's
// format and checks every pixel: `model` (the area's RGB565 pixels) widened
// by Qt inside the repainted part of the video rectangle, the marker elsewhere.
void ExpectPainted(const Case& c, const VideoArea& area, const Rect& video,
                   const std::vector<uint16_t>& model, const QRegion& region) {
  const QImage expected = QImage(reinterpret_cast<const uchar*>(model.data()), area.Width(),
                                 area.Height(), area.Width() * 2, QImage::Format_RGB16)
                              .convertToFormat(QImage::Format_RGB32);
  QImage window(240 * c.ratio, 200 * c.ratio, c.format);
  window.fill(kMarker);
  window.setDevicePixelRatio(c.ratio);
  {
    QPainter painter(&window);
    area.Paint(painter, region);
  }
  const QImage shown = window.convertToFormat(QImage::Format_RGB32);
  const QRect videoRect(video.left, video.top, video.Width(), video.Height());
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QPoint at(x / c.ratio, y / c.ratio);
      const bool repainted = videoRect.contains(at) && region.contains(at);
      const QRgb want =
          repainted ? expected.pixel(x - video.left * c.ratio, y - video.top * c.ratio) : kMarker;
      ASSERT_EQ(shown.pixel(x, y), want) << c.name << " at " << x << "," << y;
    }
  }
}

TEST_P(VideoAreaPaint, RepaintedPartShowsThePicturesAtDevicePixels) {
  const Case c = GetParam();
  const Rect video{10, 20, 210, 170};  // window coordinates
  VideoArea area(nullptr);
  area.Resize(video, c.ratio);
  const int width = area.Width(), height = area.Height();
  ASSERT_EQ(width, video.Width() * c.ratio);
  ASSERT_EQ(height, video.Height() * c.ratio);
  std::mt19937 random(3);
  std::vector<uint16_t> model(static_cast<size_t>(width) * height);
  for (uint16_t& pixel : model) pixel = static_cast<uint16_t>(random());
  area.DrawPixels(0, 0, width, height, model.data(), width);

  // A picture taken whole (its buffer, not a copy) over part of the area.
  const Rect taken{20 * c.ratio, 30 * c.ratio, 150 * c.ratio, 120 * c.ratio};
  std::vector<uint16_t> picture(static_cast<size_t>(taken.Width()) * taken.Height());
  for (uint16_t& pixel : picture) pixel = static_cast<uint16_t>(random());
  for (int y = taken.top; y < taken.bottom; ++y) {
    std::copy_n(picture.data() + static_cast<size_t>(y - taken.top) * taken.Width(), taken.Width(),
                model.data() + static_cast<size_t>(y) * width + taken.left);
  }
  const uint16_t* buffer = picture.data();
  area.DrawPicture(taken.left, taken.top, taken.Width(), taken.Height(), picture);
  EXPECT_NE(picture.data(), buffer) << "the area keeps the buffer it was given";

  // One part inside the video across the picture's edge, one reaching past
  // the video's right and bottom edges.
  const QRegion parts = QRegion(30, 40, 50, 30) + QRegion(150, 120, 90, 80);
  ExpectPainted(c, area, video, model, parts);

  // Drawing over part of the taken picture keeps the rest of it.
  const Rect fill{100 * c.ratio, 80 * c.ratio, 180 * c.ratio, 140 * c.ratio};
  area.FillRect(fill, 0x07E0);
  for (int y = fill.top; y < fill.bottom; ++y) {
    std::fill_n(model.data() + static_cast<size_t>(y) * width + fill.left, fill.Width(), 0x07E0);
  }
  ExpectPainted(c, area, video, model, QRegion(0, 0, 240, 200));
}

// A new size starts with the last picture stretched, a picture taken whole
// included.
TEST(VideoArea, TakenPictureStandsInAfterAResize) {
  VideoArea area(nullptr);
  area.Resize(Rect{0, 0, 100, 50}, 1.0);
  std::vector<uint16_t> red(100 * 50, 0xF800);
  area.DrawPicture(0, 0, 100, 50, red);
  area.Resize(Rect{0, 0, 200, 100}, 1.0);
  QImage window(200, 100, QImage::Format_RGB32);
  window.fill(kMarker);
  {
    QPainter painter(&window);
    area.Paint(painter, QRegion(0, 0, 200, 100));
  }
  EXPECT_EQ(window.pixel(100, 50), 0xFFFF0000u);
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
