// A zoomed full-screen tile's work per picture against the unzoomed one's,
// on the same 1920 x 1080 32-bit pictures into a 1920 x 1080 raster (the
// window's backing store), in the same run: unzoomed, the picture drawn at
// its own size; zoomed 8x, the shown eighth scaled once to the screen's size
// and drawn, with the inset. Prints each one's processor time per repaint and
// the ratio zoomed / unzoomed (target <= 1). Processor time of the whole
// process: Qt's raster engine spreads large scaled fills over its threads.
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

double ProcessMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int Run(int rounds) {
  constexpr int kWidth = 1920, kHeight = 1080, kPictures = 100;
  // A picture with detail everywhere (noise over gradients), so that no
  // path gains from flat areas; two of them, so that each repaint has a new one.
  std::mt19937 random(7);
  std::vector<std::vector<uint32_t>> pictures(2, std::vector<uint32_t>(kWidth * kHeight));
  for (auto& picture : pictures) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        picture[y * kWidth + x] = 0xff000000u | ((x * 255 / kWidth) << 16) |
                                  ((y * 255 / kHeight) << 8) | (random() & 0xff);
    }
  }
  const QSize size(kWidth, kHeight);
  QImage screen(kWidth, kHeight, QImage::Format_RGB32);
  const QRect tile(0, 0, kWidth, kHeight);
  const QRectF area(tile);
  ZoomView zoom;
  zoom.ZoomAt(ZoomView::kMaxScale, 0.4, 0.6);
  const QRect inset = ZoomInsetRect(tile, area);
  QImage zoomed(size, QImage::Format_RGB32);
  QImage thumbnail(inset.size(), QImage::Format_RGB32);
  std::vector<double> whole, zoomedMs;
  for (int round = 0; round < rounds; ++round) {
    double start = ProcessMs();
    for (int i = 0; i < kPictures; ++i) {
      const QImage drawn(reinterpret_cast<const uchar*>(pictures[i % 2].data()), kWidth, kHeight,
                         kWidth * 4, QImage::Format_RGB32);
      QPainter painter(&screen);
      painter.drawImage(tile, drawn);
    }
    whole.push_back((ProcessMs() - start) / kPictures);
    start = ProcessMs();
    for (int i = 0; i < kPictures; ++i) {
      ScaleShownPart(pictures[i % 2].data(), size, area, zoom.Shown(), &zoomed);
      ScaleShownPart(pictures[i % 2].data(), size, area, ZoomRect{}, &thumbnail);
      QPainter painter(&screen);
      painter.drawImage(tile, zoomed);
      PaintZoomInset(painter, thumbnail, inset, zoom);
    }
    zoomedMs.push_back((ProcessMs() - start) / kPictures);
  }
  std::sort(whole.begin(), whole.end());
  std::sort(zoomedMs.begin(), zoomedMs.end());
  const double w = whole[whole.size() / 2], z = zoomedMs[zoomedMs.size() / 2];
  std::printf("unzoomed picture 1920x1080 repainted: %.3f ms (median of %d rounds)\n",
              w, rounds);
  std::printf("zoomed 8x picture scaled and repainted with the inset: %.3f ms\n", z);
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
