/*
 * Tests ZoomView and the zoom painting with table-driven cases. The first test runs each case's
 * steps on a fresh ZoomView, compares Shown with the expected rectangle to within 1e-9, and checks
 * that Zoomed agrees with an expected width below 1. The second builds a small tile picture with
 * black bands around a four-coloured camera picture, in both RGB565 and RGB32, zooms 2x at each
 * corner and checks that ScaleShownPart fills a 40 x 10 screen image with that quarter's colour.
 * It then checks that, unzoomed, each half of the picture lands on its half of the output and the
 * bands are left out.
 */
#include "desktop/zoom_view.h"

#include <gtest/gtest.h>
#include <QImage>

#include "desktop/zoom_painting.h"

#include <functional>
#include <vector>

namespace tolvik {
namespace {

// Compares with a tolerance because zooming divides, and the expected values are written as
// fractions.
void ExpectShown(const ZoomView& view, ZoomRect expected) {
  const ZoomRect shown = view.Shown();
  EXPECT_NEAR(shown.x, expected.x, 1e-9);
  EXPECT_NEAR(shown.y, expected.y, 1e-9);
  EXPECT_NEAR(shown.width, expected.width, 1e-9);
  EXPECT_NEAR(shown.height, expected.height, 1e-9);
}

TEST(ZoomView, ZoomsAroundThePointerPansAndStaysInsideThePicture) {
  const struct {
    const char* what;
    std::function<void(ZoomView&)> steps;
    ZoomRect shown;
  } cases[] = {
      {"nothing: the whole picture", [](ZoomView&) {}, {0, 0, 1, 1}},
      {"2x at the centre", [](ZoomView& v) { v.ZoomAt(2, 0.5, 0.5); }, {0.25, 0.25, 0.5, 0.5}},
      {"2x at the top left corner", [](ZoomView& v) { v.ZoomAt(2, 0, 0); }, {0, 0, 0.5, 0.5}},
      {"2x at the bottom right corner", [](ZoomView& v) { v.ZoomAt(2, 1, 1); },
       {0.5, 0.5, 0.5, 0.5}},
      // The point under the pointer (0.25 of the picture) stays at 0.25 of the view.
      {"4x at a quarter", [](ZoomView& v) { v.ZoomAt(4, 0.25, 0.25); },
       {0.25 - 0.25 / 4, 0.25 - 0.25 / 4, 0.25, 0.25}},
      {"again at the same pointer keeps its point",
       [](ZoomView& v) {
         // The first 2x gives left 0.25 - 0.125 = 0.125 and top 0.75 - 0.375 = 0.375; the second
         // keeps the same picture point at scale 4, giving 0.25 - 0.0625 and 0.75 - 0.1875.
         v.ZoomAt(2, 0.25, 0.75);
         v.ZoomAt(2, 0.25, 0.75);
       },
       {0.25 - 0.25 / 4, 0.75 - 0.75 / 4, 0.25, 0.25}},
      {"past 8x stops at 8x", [](ZoomView& v) { v.ZoomAt(100, 0.5, 0.5); },
       {0.5 - 1.0 / 16, 0.5 - 1.0 / 16, 0.125, 0.125}},
      {"out past 1x is the whole picture",
       [](ZoomView& v) {
         // After 4x, a factor of 0.01 clamps the scale to 1, and Clamp puts the corner back at (0,
         // 0).
         v.ZoomAt(4, 0.1, 0.9);
         v.ZoomAt(0.01, 0.7, 0.2);
       },
       {0, 0, 1, 1}},
      {"a pointer outside the view counts as its edge", [](ZoomView& v) { v.ZoomAt(2, -3, 7); },
       {0, 0.5, 0.5, 0.5}},
      {"a drag right shows more of the left",
       [](ZoomView& v) {
         // After 2x at the centre the corner is (0.25, 0.25); at scale 2 the pan moves it by
         // (-0.1, +0.05), giving (0.15, 0.3).
         v.ZoomAt(2, 0.5, 0.5);
         v.PanBy(0.2, -0.1);
       },
       {0.15, 0.3, 0.5, 0.5}},
      {"a pan stops at the picture's edge",
       [](ZoomView& v) {
         // A pan of 5 takes left to 0.25 - 2.5, clamped to 0; -5 pushes top past 0.5, the largest
         // corner allowed for a span of 0.5.
         v.ZoomAt(2, 0.5, 0.5);
         v.PanBy(5, -5);
       },
       {0, 0.5, 0.5, 0.5}},
      {"unzoomed, a pan does nothing", [](ZoomView& v) { v.PanBy(0.3, 0.3); }, {0, 0, 1, 1}},
      {"bad numbers change nothing",
       [](ZoomView& v) {
         // Only this call takes effect; the later calls are rejected by the factor and finiteness
         // checks, leaving the 2x centre view.
         v.ZoomAt(2, 0.5, 0.5);
         v.ZoomAt(0, 0.5, 0.5);
         v.ZoomAt(-2, 0.5, 0.5);
         v.ZoomAt(std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5);
         v.PanBy(std::numeric_limits<double>::infinity(), 0);
       },
       {0.25, 0.25, 0.5, 0.5}},
      {"reset",
       [](ZoomView& v) {
         v.ZoomAt(8, 0.3, 0.6);
         v.PanBy(0.1, 0.1);
         v.Reset();
       },
       {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZoomView view;
    c.steps(view);
    ExpectShown(view, c.shown);
    // Zoomed must be true exactly when less than the whole picture is shown.
    EXPECT_EQ(view.Zoomed(), c.shown.width < 1);
  }
}

// The shown part of the picture (inside its bands) fills the screen's
// picture, each pixel from its nearest source pixel, from RGB565 and RGB32.
TEST(ZoomPainting, ScalesTheShownPartOfThePictureToTheScreen) {
  // A 8 x 4 tile picture: an 8 x 2 camera picture between black bands, its
  // quarters red, green (top) and blue, white (bottom).
  const QSize size(8, 4);
  // The camera picture occupies rows 1 and 2 of the 4-row tile picture; rows 0 and 3 stay as black
  // bands.
  const QRectF area(0, 1, 8, 2);
  std::vector<uint32_t> rgb32(32, 0);
  std::vector<uint16_t> rgb565(32, 0);
  const uint32_t colours32[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
  // RGB565 red, green, blue and white, which widen to the same RGB32 colours.
  const uint16_t colours565[] = {0xf800, 0x07e0, 0x001f, 0xffff};
  for (int y = 1; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Quarters 0 and 1 are the left and right halves of row 1; quarters 2 and 3 are the halves
      // of row 2.
      const int quarter = (y - 1) * 2 + x / 4;
      rgb32[y * 8 + x] = colours32[quarter];
      rgb565[y * 8 + x] = colours565[quarter];
    }
  }
  const struct {
    double x, y;
    QRgb colour;
  } cases[] = {{0, 0, qRgb(255, 0, 0)}, {1, 0, qRgb(0, 255, 0)},
               {0, 1, qRgb(0, 0, 255)}, {1, 1, qRgb(255, 255, 255)}};
  for (const auto& c : cases) {
    ZoomView zoom;
    // 2x at a corner shows exactly that corner's quarter: at (1, 0) the shown part is x 0.5..1 and
    // y 0..0.5, all green.
    zoom.ZoomAt(2, c.x, c.y);
    for (bool from565 : {false, true}) {
      QImage screen(40, 10, QImage::Format_RGB32);
      screen.fill(Qt::gray);
      if (from565) {
        ScaleShownPart(rgb565.data(), size, area, zoom.Shown(), &screen);
      } else {
        ScaleShownPart(rgb32.data(), size, area, zoom.Shown(), &screen);
      }
      // The screen's corners and centre are checked, so neither a band nor a neighbouring quarter
      // may appear.
      for (QPoint at : {QPoint(0, 0), QPoint(20, 5), QPoint(39, 9)})
        EXPECT_EQ(screen.pixel(at), c.colour) << at.x() << "," << at.y() << " " << from565;
    }
  }
  // Unzoomed, each half of the picture lands on its half of the screen and
  // the bands are left out.
  QImage whole(16, 4, QImage::Format_RGB32);
  // A default ZoomRect is the whole picture; output rows 0 and 1 sample at 1.25 and 1.75 (source
  // row 1), and rows 2 and 3 at 2.25 and 2.75 (source row 2), so no band row is used.
  ScaleShownPart(rgb32.data(), size, area, ZoomRect{}, &whole);
  EXPECT_EQ(whole.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(whole.pixel(15, 1), qRgb(0, 255, 0));
  EXPECT_EQ(whole.pixel(7, 2), qRgb(0, 0, 255));
  EXPECT_EQ(whole.pixel(8, 3), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace tolvik
