// RGB565 rows widened to the 32-bit pixels of a desktop window's backing
// store, with the same bit replication Qt uses when it draws an RGB16 image,
// so that converting here instead of in Qt changes no pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QPoint>
#include <QRect>
#include <QtGlobal>

class QPainter;

namespace tolvik {

class PictureSource;
class Rgb565Image;
struct Rect;

// out[i] = 0xFFRRGGBB for in[i], each field's high bits repeated in its low bits.
// Uses the widest vector kernel the processor has.
void ExpandRgb565Row(const uint16_t* in, uint32_t* out, int count);

// `rows` rows of `count` pixels (strides in pixels), the same values as row
// by row; the streamed stores are fenced once at the end.
void ExpandRgb565Rows(const uint16_t* in, int inStride, uint32_t* out, std::ptrdiff_t outStride,
                      int count, int rows);

// The kernels, for tests that compare them: one pixel at a time, 128-bit
// (the x86-64 baseline) and 256-bit (taken only where the processor has it;
// elsewhere the 128-bit one runs). The same values from each.
enum class RowKernel { kScalar, kSse2, kAvx2 };
void ExpandRgb565RowWith(RowKernel kernel, const uint16_t* in, uint32_t* out, int count);

// The 32-bit raster a painter draws on, where it can be written straight: a
// plain QImage (the backing store's) in a 32-bit format, and a painter that
// neither turns nor mirrors and scales both ways alike.
struct DirectRaster {
  uchar* bits = nullptr;  // the bits the raster engine writes through
  qsizetype bytesPerLine = 0;
  QRect rect;                // the raster's pixels
  QPoint origin;             // the painter's origin in the raster, rounded down
  bool wholeOrigin = false;  // the origin lies on a whole pixel
  qreal scale = 1;           // raster pixels per painter pixel
  uint32_t* Pixel(int x, int y) const {
    return reinterpret_cast<uint32_t*>(bits + y * bytesPerLine) + x;
  }
};
// False where the painter's raster cannot be written straight.
bool FindDirectRaster(QPainter& painter, DirectRaster* raster);

// Writes `source` (pixels of `image`, one each to a pixel of the raster)
// straight into the 32-bit raster the painter draws on, at the painter's
// origin (the widget's place in its backing store), when that raster is a
// plain QImage. False when it is not (another format, a turned or mirrored
// painter, outside the raster); the caller then draws through Qt.
bool WriteRgb565Direct(QPainter& painter, const Rgb565Image& image, const QRect& source);
// The same with a picture source shown over the image in `over` (image
// pixels; null source: none): its rows are made a band of a few rows at a
// time into a small buffer that stays in the cache and widened from there,
// so the picture's RGB565 pixels never go to memory. The same pixels as
// widening the image with the source's rows in it.
bool WriteRgb565Direct(QPainter& painter, const Rgb565Image& image, const QRect& source,
                       const PictureSource* over, const Rect& overRect);

}  // namespace tolvik
