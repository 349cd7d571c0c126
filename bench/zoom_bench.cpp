// The repaint of a zoomed full-screen tile against the unzoomed one, on the
// same 1920 x 1080 picture into a 1920 x 1080 raster (the window's backing
// store), in the same run: unzoomed, the tile's picture drawn whole at its
// own size; zoomed 8x, the shown eighth scaled once (smoothly) onto the
// screen plus the inset. Prints each one's processor time per repaint and
// the ratio zoomed / unzoomed (target <= 1).
//
//   tolvik-zoom-bench [ROUNDS]      (default 5 rounds of 100 repaints)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "desktop/zoom_painting.h"
#include "desktop/zoom_view.h"

namespace tolvik {
namespace {

double ThreadMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int Run(int rounds) {
  constexpr int kWidth = 1920, kHeight = 1080, kRepaints = 100;
  // A picture with detail everywhere (noise over gradients), so that no
  // path gains from flat areas.
  QImage picture(kWidth, kHeight, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
    for (int x = 0; x < kWidth; ++x)
      row[x] = 0xff000000u | ((x * 255 / kWidth) << 16) | ((y * 255 / kHeight) << 8) |
               (random() & 0xff);
  }
  QImage screen(kWidth, kHeight, QImage::Format_RGB32);
  const QRect tile(0, 0, kWidth, kHeight);
  // As a full-screen window shows it: the picture a little narrower than
  // the screen, between bands.
  const QRectF area(23, 0, 1873, 1054);
  const QRect target(23, 0, 1873, 1054);
  ZoomView zoom;
  zoom.ZoomAt(ZoomView::kMaxScale, 0.4, 0.6);
  std::vector<double> whole, zoomed;
  for (int round = 0; round < rounds; ++round) {
    double start = ThreadMs();
    for (int i = 0; i < kRepaints; ++i) {
      QPainter painter(&screen);
      painter.drawImage(tile, picture);
    }
    whole.push_back((ThreadMs() - start) / kRepaints);
    start = ThreadMs();
    for (int i = 0; i < kRepaints; ++i) {
      QPainter painter(&screen);
      PaintZoomedPicture(painter, picture, area, target, tile, zoom);
      PaintZoomInset(painter, picture, area, tile, zoom);
    }
    zoomed.push_back((ThreadMs() - start) / kRepaints);
  }
  std::sort(whole.begin(), whole.end());
  std::sort(zoomed.begin(), zoomed.end());
  const double w = whole[whole.size() / 2], z = zoomed[zoomed.size() / 2];
  std::printf("unzoomed repaint 1920x1080: %.3f ms (median of %d rounds)\n", w, rounds);
  std::printf("zoomed 8x repaint 1920x1080 with inset: %.3f ms\n", z);
  std::printf("zoom_ratio_vs_unzoomed %.3f (target <= 1: %s)\n", z / w, z <= w ? "ok" : "MISSED");
  return 0;
}

}  // namespace
}  // namespace tolvik

int main(int argc, char** argv) {
  // The inset's label needs the font database; no window is shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  return tolvik::Run(rounds);
}
