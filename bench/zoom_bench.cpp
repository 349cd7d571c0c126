// A zoomed full-screen tile's work per picture against the unzoomed one's,
// on the same 1920 x 1080 decoded (4:2:0) pictures into a 1920 x 1080 raster
// (the window's backing store), in the same run, as the desktop tile does it:
// the tile picture made from the decoded picture (the play thread's work)
// and drawn unscaled (the GUI thread's). Unzoomed, the whole picture
// converted at the screen's size; zoomed 8x, only the shown eighth converted
// and enlarged to the screen's size in one pass, with the inset. Prints each
// one's processor time per picture and the ratio zoomed / unzoomed (target
// <= 1). Processor time of the whole process: Qt's raster engine spreads
// large fills over its threads.
//
//   tolvik-zoom-bench [ROUNDS]      (default 5 rounds of 100 pictures)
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
#include "media/tile_picture.h"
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
  // Pictures with detail everywhere (noise over gradients), so that no path
  // gains from flat areas; two of them, so that each repaint has a new one.
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> planes(2);
  std::vector<YuvPicture> pictures;
  for (auto& plane : planes) {
    plane.resize(kWidth * kHeight * 3 / 2);
    uint8_t* y = plane.data();
    uint8_t* u = y + kWidth * kHeight;
    uint8_t* v = u + kWidth * kHeight / 4;
    for (int row = 0; row < kHeight; ++row) {
      for (int x = 0; x < kWidth; ++x)
        y[row * kWidth + x] = static_cast<uint8_t>((x * 200 / kWidth) + (random() & 0x37));
    }
    for (int i = 0; i < kWidth * kHeight / 4; ++i) {
      u[i] = static_cast<uint8_t>(96 + (random() & 0x3f));
      v[i] = static_cast<uint8_t>(96 + ((i / (kWidth / 2)) & 0x3f));
    }
    pictures.push_back(YuvPicture{y, u, v, kWidth, kWidth / 2, kWidth, kHeight});
  }
  QImage screen(kWidth, kHeight, QImage::Format_RGB32);
  const QRect tile(0, 0, kWidth, kHeight);
  ZoomView zoom;
  zoom.ZoomAt(ZoomView::kMaxScale, 0.4, 0.6);
  const ZoomRect shown = zoom.Shown();
  const QRect inset = ZoomInsetRect(tile, QRectF(tile));
  TilePicture wholeTile(kWidth, kHeight, {}, TileFit::kKeepAspect, TilePixels::kRgb32);
  TilePicture zoomedTile(kWidth, kHeight, {}, TileFit::kKeepAspect, TilePixels::kRgb32);
  zoomedTile.SetCrop(PictureCrop{shown.x, shown.y, shown.width, shown.height}, inset.width(),
                     inset.height());
  // One picture: made by the tile picture, taken and drawn unscaled.
  auto show = [&](TilePicture& picture, int i, bool zoomed) {
    picture.OnPicture32(pictures[i % 2], static_cast<uint32_t>(i));
    std::shared_ptr<const TileRgb32> taken;
    picture.Share(&taken);
    const QImage drawn(reinterpret_cast<const uchar*>(taken->pixels.data()), kWidth, kHeight,
                       kWidth * 4, QImage::Format_RGB32);
    QPainter painter(&screen);
    painter.drawImage(tile, drawn);
    if (zoomed) {
      const QImage thumbnail(reinterpret_cast<const uchar*>(taken->inset.data()),
                             taken->insetWidth, taken->insetHeight, taken->insetWidth * 4,
                             QImage::Format_RGB32);
      PaintZoomInset(painter, thumbnail, inset, zoom);
    }
  };
  std::vector<double> whole, zoomedMs;
  for (int round = 0; round < rounds; ++round) {
    double start = ProcessMs();
    for (int i = 0; i < kPictures; ++i) show(wholeTile, i, false);
    whole.push_back((ProcessMs() - start) / kPictures);
    start = ProcessMs();
    for (int i = 0; i < kPictures; ++i) show(zoomedTile, i, true);
    zoomedMs.push_back((ProcessMs() - start) / kPictures);
  }
  std::sort(whole.begin(), whole.end());
  std::sort(zoomedMs.begin(), zoomedMs.end());
  const double w = whole[whole.size() / 2], z = zoomedMs[zoomedMs.size() / 2];
  std::printf("unzoomed 1920x1080 picture converted and repainted: %.3f ms (median of %d rounds)\n",
              w, rounds);
  std::printf("zoomed 8x: the shown part converted to 1920x1080 and repainted with the inset: "
              "%.3f ms\n", z);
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
