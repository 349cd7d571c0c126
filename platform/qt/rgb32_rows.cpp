#include "platform/qt/rgb32_rows.h"

#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include "platform/image.h"
#include "platform/window_surface.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tolvik {

namespace {

void ExpandScalar(const uint16_t* in, uint32_t* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = WidenRgb565(in[i]);
}

// Rows at least this long go to memory with streaming stores: a repainted
// picture is read next by the window system, not by this thread, so filling
// the cache with it (and reading each line before writing it) only costs.
constexpr int kStreamingRow = 512;

// Pixels up to the first 16-byte boundary of `out`, so that the vector
// stores are aligned.
inline int HeadPixels(const uint32_t* out, int count) {
  const int head = static_cast<int>((16 - (reinterpret_cast<uintptr_t>(out) & 15)) & 15) / 4;
  return head < count ? head : count;
}

#if defined(__SSE2__)
// Eight pixels in 16-bit lanes: blue and green widened into one word (blue
// in the low byte, green in the high), red and the opaque alpha into
// another; interleaving the two gives the 32-bit pixels.
template <bool kStream>
int ExpandSse2(const uint16_t* in, uint32_t* out, int count) {
  const __m128i blueHigh = _mm_set1_epi16(0x00F8), blueLow = _mm_set1_epi16(0x0007);
  const __m128i greenHigh = _mm_set1_epi16(static_cast<short>(0xFC00)),
                greenLow = _mm_set1_epi16(0x0300);
  const __m128i redHigh = _mm_set1_epi16(0x00F8),
                alpha = _mm_set1_epi16(static_cast<short>(0xFF00));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i blue = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), blueHigh),
                                      _mm_and_si128(_mm_srli_epi16(p, 2), blueLow));
    const __m128i green = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 5), greenHigh),
                                       _mm_and_si128(_mm_srli_epi16(p, 1), greenLow));
    const __m128i red =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 8), redHigh), _mm_srli_epi16(p, 13));
    const __m128i blueGreen = _mm_or_si128(blue, green);
    const __m128i redAlpha = _mm_or_si128(red, alpha);
    const __m128i first = _mm_unpacklo_epi16(blueGreen, redAlpha);
    const __m128i second = _mm_unpackhi_epi16(blueGreen, redAlpha);
    if (kStream) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), first);
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 4), second);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), first);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), second);
    }
  }
  return i;
}

// The same sixteen pixels at a time. The 256-bit interleave works within
// each 128-bit half, so the halves are put back in order before storing.
template <bool kStream>
__attribute__((target("avx2"))) int ExpandAvx2(const uint16_t* in, uint32_t* out, int count) {
  const __m256i blueHigh = _mm256_set1_epi16(0x00F8), blueLow = _mm256_set1_epi16(0x0007);
  const __m256i greenHigh = _mm256_set1_epi16(static_cast<short>(0xFC00)),
                greenLow = _mm256_set1_epi16(0x0300);
  const __m256i redHigh = _mm256_set1_epi16(0x00F8),
                alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i blue = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(p, 3), blueHigh),
                                         _mm256_and_si256(_mm256_srli_epi16(p, 2), blueLow));
    const __m256i green = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(p, 5), greenHigh),
                                          _mm256_and_si256(_mm256_srli_epi16(p, 1), greenLow));
    const __m256i red = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(p, 8), redHigh),
                                        _mm256_srli_epi16(p, 13));
    const __m256i blueGreen = _mm256_or_si256(blue, green);
    const __m256i redAlpha = _mm256_or_si256(red, alpha);
    const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha);     // pixels 0-3, 8-11
    const __m256i high = _mm256_unpackhi_epi16(blueGreen, redAlpha);    // pixels 4-7, 12-15
    const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);   // 0-7
    const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);  // 8-15
    if (kStream) {
      // 16-byte alignment only: two 128-bit streaming stores per half.
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(first));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm256_extracti128_si256(first, 1));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm256_castsi256_si128(second));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 12),
                       _mm256_extracti128_si256(second, 1));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), first);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), second);
    }
  }
  return i;
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

// Widens one row; `fence` false leaves the streamed stores' fence to the
// caller (one after many rows instead of one per row).
void ExpandRow(RowKernel kernel, const uint16_t* in, uint32_t* out, int count, bool fence) {
  if (count <= 0) return;
#if defined(__SSE2__)
  if (kernel == RowKernel::kScalar) {
    ExpandScalar(in, out, count);
    return;
  }
  const bool avx2 = kernel == RowKernel::kAvx2 && HasAvx2();
  int done = 0;
  if (count >= kStreamingRow) {
    done = HeadPixels(out, count);
    ExpandScalar(in, out, done);
    done += avx2 ? ExpandAvx2<true>(in + done, out + done, count - done)
                 : ExpandSse2<true>(in + done, out + done, count - done);
    // The streamed lines reach memory before anything else reads them.
    if (fence) _mm_sfence();
  } else {
    done = avx2 ? ExpandAvx2<false>(in, out, count) : ExpandSse2<false>(in, out, count);
  }
  ExpandScalar(in + done, out + done, count - done);
#else
  (void)kernel, (void)fence;
  ExpandScalar(in, out, count);
#endif
}

}  // namespace

void ExpandRgb565RowWith(RowKernel kernel, const uint16_t* in, uint32_t* out, int count) {
  ExpandRow(kernel, in, out, count, true);
}

void ExpandRgb565Row(const uint16_t* in, uint32_t* out, int count) {
  ExpandRow(RowKernel::kAvx2, in, out, count, true);
}

namespace {

// Rows widened without a fence; the caller fences once after all of them.
void ExpandRowsUnfenced(const uint16_t* in, int inStride, uint32_t* out, std::ptrdiff_t outStride,
                        int count, int rows) {
  for (int row = 0; row < rows; ++row) {
    ExpandRow(RowKernel::kAvx2, in + static_cast<std::ptrdiff_t>(row) * inStride,
              out + row * outStride, count, false);
  }
}

void FenceStreamedRows() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

void ExpandRgb565Rows(const uint16_t* in, int inStride, uint32_t* out, std::ptrdiff_t outStride,
                      int count, int rows) {
  ExpandRowsUnfenced(in, inStride, out, outStride, count, rows);
  FenceStreamedRows();
}

bool FindDirectRaster(QPainter& painter, DirectRaster* raster) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  auto* target = static_cast<QImage*>(device);
  const QImage::Format format = target->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
      format != QImage::Format_ARGB32) {
    return false;
  }
  const QTransform transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxScale || transform.m11() <= 0 ||
      transform.m11() != transform.m22()) {
    return false;
  }
  // The raster engine writes through the bits it took when painting began;
  // so does this (scanLine would detach the image from the backing store).
  raster->bits = const_cast<uchar*>(target->constBits());
  raster->bytesPerLine = target->bytesPerLine();
  raster->rect = target->rect();
  raster->origin = QPoint(static_cast<int>(std::floor(transform.dx())),
                          static_cast<int>(std::floor(transform.dy())));
  raster->wholeOrigin =
      transform.dx() == raster->origin.x() && transform.dy() == raster->origin.y();
  raster->scale = transform.m11();
  return true;
}

bool WriteRgb565Direct(QPainter& painter, const Rgb565Image& image, const QRect& source) {
  return WriteRgb565Direct(painter, image, source, nullptr, Rect{});
}

namespace {

// Rows of a source made at once: about 32 KiB of RGB565, which stays in the
// first-level cache between being made and being widened.
constexpr int kBandPixels = 16384;

}  // namespace

bool WriteRgb565Direct(QPainter& painter, const Rgb565Image& image, const QRect& source,
                       const PictureSource* over, const Rect& overRect) {
  DirectRaster raster;
  if (!FindDirectRaster(painter, &raster)) return false;
  // The painter's scale (a high-density screen's ratio) does not matter:
  // `source` is already in the raster's pixels, placed at the painter's origin.
  const QRect area = source & QRect(0, 0, image.Width(), image.Height());
  const QRect placed = area.translated(raster.origin);
  if (area.isEmpty() || !raster.rect.contains(placed)) return false;
  const QRect layer =
      over ? QRect(overRect.left, overRect.top, overRect.Width(), overRect.Height()) & area
           : QRect();
  const int width = over ? over->Width() : 0;
  if (over && (width != overRect.Width() || over->Height() != overRect.Height() ||
               width > kBandPixels / 2)) {
    return false;
  }
  const std::ptrdiff_t stride = raster.bytesPerLine / 4;
  // Rows [top, bottom) of the area widened from the image.
  const auto fromImage = [&](int top, int bottom) {
    if (bottom <= top) return;
    ExpandRowsUnfenced(image.Row(top) + area.left(), image.Stride(),
                     raster.Pixel(placed.left(), top - area.top() + placed.top()), stride,
                     area.width(), bottom - top);
  };
  if (layer.isEmpty()) {
    fromImage(area.top(), area.top() + area.height());
    FenceStreamedRows();
    return true;
  }
  fromImage(area.top(), layer.top());
  const int layerLeft = layer.left(), layerRight = layer.left() + layer.width();
  const int left = area.left(), right = area.left() + area.width();
  // A layer as wide as its source may come straight as 32-bit pixels; the
  // columns beside it come from the image.
  if (layerLeft == overRect.left && layerRight == overRect.right &&
      over->ReadWideRows(layer.top() - overRect.top, layer.height(),
                         raster.Pixel(placed.left() + (layerLeft - left),
                                      layer.top() - area.top() + placed.top()),
                         stride)) {
    uint32_t* out = raster.Pixel(placed.left(), layer.top() - area.top() + placed.top());
    if (layerLeft > left) {
      ExpandRowsUnfenced(image.Row(layer.top()) + left, image.Stride(), out, stride,
                         layerLeft - left, layer.height());
    }
    if (right > layerRight) {
      ExpandRowsUnfenced(image.Row(layer.top()) + layerRight, image.Stride(),
                         out + (layerRight - left), stride, right - layerRight, layer.height());
    }
    fromImage(layer.top() + layer.height(), area.top() + area.height());
    FenceStreamedRows();
    return true;
  }
  // The layer's rows in bands that start on an even row of the source (its
  // rows go in chroma pairs); the columns beside it come from the image.
  const int bandRows = std::max(2, kBandPixels / width & ~1);
  uint16_t band[kBandPixels];
  for (int top = (layer.top() - overRect.top) & ~1;
       top + overRect.top < layer.top() + layer.height(); top += bandRows) {
    const int count = std::min(bandRows, overRect.Height() - top);
    over->ReadRows(top, count, band, width);
    const int first = std::max(top + overRect.top, layer.top());
    const int last = std::min(top + overRect.top + count, layer.top() + layer.height());
    uint32_t* out = raster.Pixel(placed.left(), first - area.top() + placed.top());
    if (layerLeft > left) {
      ExpandRowsUnfenced(image.Row(first) + left, image.Stride(), out, stride, layerLeft - left,
                       last - first);
    }
    ExpandRowsUnfenced(band + static_cast<std::ptrdiff_t>(first - overRect.top - top) * width +
                         (layerLeft - overRect.left),
                     width, out + (layerLeft - left), stride, layerRight - layerLeft, last - first);
    if (right > layerRight) {
      ExpandRowsUnfenced(image.Row(first) + layerRight, image.Stride(), out + (layerRight - left),
                       stride, right - layerRight, last - first);
    }
  }
  fromImage(layer.top() + layer.height(), area.top() + area.height());
  // The streamed lines reach memory before the window system reads them.
  FenceStreamedRows();
  return true;
}

}  // namespace tolvik
