// The full-screen repaint two ways on the same pictures, in the same run:
// the picture built whole as RGB565 and then widened into a 32-bit raster
// (the backing store), against the picture kept as YUV and converted a band
// at a time straight into the raster, and (at the stream's own size) against
// the picture converted straight into 32-bit rows. Prints the processor time
// of each per picture and their ratios to whole (below 1 is a gain).
//
//   tolvik-repaint-bench [ROUNDS]      (default 5 rounds of 60 pictures)
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "media/fused_picture.h"
#include "media/rgb565_scaler.h"
#include "media/yuv_converter.h"
#include "media/yuv_rows.h"
#include "platform/image.h"
#include "platform/qt/rgb32_rows.h"
#include "platform/window_surface.h"

namespace tolvik {
namespace {

double ThreadMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A YUV picture shown at another size, as the repaint reads it.
class YuvSource final : public PictureSource {
 public:
  YuvSource(int width, int height, int dstWidth, int dstHeight)
      : y_(static_cast<size_t>(width) * height),
        u_(static_cast<size_t>(width / 2) * (height / 2)),
        v_(u_.size()),
        width_(dstWidth),
        height_(dstHeight) {
    std::mt19937 random(width + height);
    for (auto* plane : {&y_, &u_, &v_}) {
      for (uint8_t& sample : *plane) sample = static_cast<uint8_t>(random());
    }
    picture_ = YuvPicture{y_.data(), u_.data(), v_.data(), width, width / 2, width, height};
    plan_.Prepare(width, height, dstWidth, dstHeight, false);
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // As the decoded picture's source reads it: a band that starts where the
  // last one stopped goes on with the source rows that one converted.
  void ReadRows(int top, int count, uint16_t* out, int stride) const override {
    ResampleYuvToRgb565(plan_, picture_, out, stride, top, count, top == nextRow_, &carry_);
    nextRow_ = top + count;
  }
  // As the decoded picture's source: straight 32-bit rows at its own size,
  // while `wide` is set.
  bool ReadWideRows(int top, int count, uint32_t* out, std::ptrdiff_t stride) const override {
    if (!wide || picture_.width != width_ || picture_.height != height_ ||
        !HasVectorRgb32Rows()) {
      return false;
    }
    ConvertPictureRowsRgb32(picture_, top, count, out, stride);
    return true;
  }
  mutable bool wide = false;
  void BuildWhole(uint16_t* out, int stride) const {
    ResampleYuvToRgb565(plan_, picture_, out, stride);
    nextRow_ = -1;
  }

 private:
  std::vector<uint8_t> y_, u_, v_;
  YuvPicture picture_;
  ScalePlan plan_;
  int width_, height_;
  mutable int nextRow_ = -1;
  mutable ResampleCarry carry_;
};

void Compare(int srcWidth, int srcHeight, int rounds) {
  constexpr int kScreenWidth = 1920, kScreenHeight = 1080, kPictures = 60;
  const int dstHeight = kScreenHeight, dstWidth = srcWidth * kScreenHeight / srcHeight;
  const YuvSource source(srcWidth, srcHeight, dstWidth, dstHeight);
  const Rect place{(kScreenWidth - dstWidth) / 2, 0, (kScreenWidth + dstWidth) / 2, dstHeight};
  Rgb565Image backing(kScreenWidth, kScreenHeight);
  QImage raster(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
  const QRect all(0, 0, kScreenWidth, kScreenHeight);
  for (int round = 0; round < rounds; ++round) {
    double whole = 0, fused = 0, wide = 0;
    for (int i = 0; i < kPictures; ++i) {
      const double t0 = ThreadMs();
      source.BuildWhole(backing.Row(place.top) + place.left, backing.Stride());
      {
        QPainter painter(&raster);
        WriteRgb565Direct(painter, backing, all);
      }
      const double t1 = ThreadMs();
      {
        QPainter painter(&raster);
        WriteRgb565Direct(painter, backing, all, &source, place);
      }
      const double t2 = ThreadMs();
      source.wide = true;
      {
        QPainter painter(&raster);
        WriteRgb565Direct(painter, backing, all, &source, place);
      }
      source.wide = false;
      const double t3 = ThreadMs();
      whole += t1 - t0;
      fused += t2 - t1;
      wide += t3 - t2;
    }
    std::printf(
        "%dx%d shown at %dx%d: whole %.3f ms, bands %.3f ms (ratio %.3f), 32-bit rows %.3f ms "
        "(ratio %.3f) per picture\n",
        srcWidth, srcHeight, dstWidth, dstHeight, whole / kPictures, fused / kPictures,
        fused / whole, wide / kPictures, wide / whole);
  }
}

}  // namespace
}  // namespace tolvik

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  tolvik::SelectConverter(16, 0);  // the lookup table the straight converter needs
  tolvik::Compare(1920, 1080, rounds);
  tolvik::Compare(1280, 720, rounds);
  return 0;
}
