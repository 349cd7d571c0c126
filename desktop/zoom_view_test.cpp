#include "desktop/zoom_view.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "desktop/zoom_painting.h"

#include <functional>

namespace tolvik {
namespace {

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
         v.ZoomAt(2, 0.25, 0.75);
         v.ZoomAt(2, 0.25, 0.75);
       },
       {0.25 - 0.25 / 4, 0.75 - 0.75 / 4, 0.25, 0.25}},
      {"past 8x stops at 8x", [](ZoomView& v) { v.ZoomAt(100, 0.5, 0.5); },
       {0.5 - 1.0 / 16, 0.5 - 1.0 / 16, 0.125, 0.125}},
      {"out past 1x is the whole picture",
       [](ZoomView& v) {
         v.ZoomAt(4, 0.1, 0.9);
         v.ZoomAt(0.01, 0.7, 0.2);
       },
       {0, 0, 1, 1}},
      {"a pointer outside the view counts as its edge", [](ZoomView& v) { v.ZoomAt(2, -3, 7); },
       {0, 0.5, 0.5, 0.5}},
      {"a drag right shows more of the left",
       [](ZoomView& v) {
         v.ZoomAt(2, 0.5, 0.5);
         v.PanBy(0.2, -0.1);
       },
       {0.15, 0.3, 0.5, 0.5}},
      {"a pan stops at the picture's edge",
       [](ZoomView& v) {
         v.ZoomAt(2, 0.5, 0.5);
         v.PanBy(5, -5);
       },
       {0, 0.5, 0.5, 0.5}},
      {"unzoomed, a pan does nothing", [](ZoomView& v) { v.PanBy(0.3, 0.3); }, {0, 0, 1, 1}},
      {"bad numbers change nothing",
       [](ZoomView& v) {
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
    EXPECT_EQ(view.Zoomed(), c.shown.width < 1);
  }
}

// The shown part of the picture (inside its bands) fills the picture's place
// on the screen; the tile around it is black.
TEST(ZoomPainting, DrawsTheShownPartOfThePictureOntoItsPlace) {
  // A 200 x 100 tile picture: a 200 x 50 camera picture between black bands,
  // its quarters red, green (top) and blue, white (bottom).
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter fill(&picture);
  fill.fillRect(0, 25, 100, 25, Qt::red);
  fill.fillRect(100, 25, 100, 25, Qt::green);
  fill.fillRect(0, 50, 100, 25, Qt::blue);
  fill.fillRect(100, 50, 100, 25, Qt::white);
  fill.end();
  const QRectF area(0, 25, 200, 50);
  const struct {
    double x, y;
    QRgb colour;
  } cases[] = {{0, 0, qRgb(255, 0, 0)}, {1, 0, qRgb(0, 255, 0)},
               {0, 1, qRgb(0, 0, 255)}, {1, 1, qRgb(255, 255, 255)}};
  for (const auto& c : cases) {
    ZoomView zoom;
    zoom.ZoomAt(2, c.x, c.y);
    QImage screen(400, 200, QImage::Format_RGB32);
    screen.fill(Qt::gray);
    QPainter painter(&screen);
    PaintZoomedPicture(painter, picture, area, QRect(0, 50, 400, 100), screen.rect(), zoom);
    painter.end();
    EXPECT_EQ(screen.pixel(5, 5), qRgb(0, 0, 0));      // a band
    EXPECT_EQ(screen.pixel(5, 195), qRgb(0, 0, 0));    // the other band
    for (QPoint at : {QPoint(20, 60), QPoint(200, 100), QPoint(380, 140)})
      EXPECT_EQ(screen.pixel(at), c.colour) << at.x() << "," << at.y();
  }
}

}  // namespace
}  // namespace tolvik
