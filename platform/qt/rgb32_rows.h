// RGB565 rows widened to the 32-bit pixels of a desktop window's backing
// store, with the same bit replication Qt uses when it draws an RGB16 image,
// so that converting here instead of in Qt changes no pixel.
#pragma once

#include <cstddef>
#include <cstdint>

class QImage;
class QPainter;
class QRect;

namespace tolvik {

class Rgb565Image;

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

// Writes `source` (pixels of `image`, one each to a pixel of the raster)
// straight into the 32-bit raster the painter draws on, at the painter's
// origin (the widget's place in its backing store), when that raster is a
// plain QImage. False when it is not (another format, a turned or mirrored
// painter, outside the raster); the caller then draws through Qt.
bool WriteRgb565Direct(QPainter& painter, const Rgb565Image& image, const QRect& source);

}  // namespace tolvik
