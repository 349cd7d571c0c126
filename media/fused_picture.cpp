#include "media/fused_picture.h"

#include <algorithm>
#include <cstddef>

#include "media/yuv_converter.h"
#include "media/yuv_rows.h"

namespace tolvik {
namespace {

// The lookup table split by channel, small enough to stay in the first-level
// cache while the decoder churns through memory: red depends on Y and V,
// blue on Y and U, and green is finished with one division. The values are
// those of the lookup table, already spread for summing.
struct SplitTables {
  uint32_t red[64 * 64];   // [v][y]: red field at bit 11
  uint32_t blue[64 * 64];  // [u][y]: blue field at bit 0
  int32_t green[64 * 64];  // [v][u]: green numerator without the luma part

  SplitTables() {
    for (int a = 0; a < 64; ++a) {
      for (int y = 0; y < 64; ++y) {
        red[a * 64 + y] = SpreadRgb565(ComputeLutEntry(y, 32, a)) & (0x1Fu << 11);
        blue[a * 64 + y] = SpreadRgb565(ComputeLutEntry(y, a, 32)) & 0x1Fu;
      }
      for (int u = 0; u < 64; ++u) green[a * 64 + u] = -336 * 4 * u - 698 * 4 * a + 132352;
    }
  }
};

const SplitTables& Tables() {
  static const SplitTables tables;
  return tables;
}

inline uint32_t SpreadGreen(int numerator) {
  int g = numerator / 1000;
  g = g < 0 ? 0 : (g > 255 ? 255 : g);
  return static_cast<uint32_t>(g >> 2) << 21;
}

// The fused path converts dense rows in runs of this many pixels.
constexpr int kRun = 64;

void SpreadRun(const uint16_t* in, uint32_t* out) { SpreadRgb565Row(in, out, kRun); }

}  // namespace

uint16_t ConvertPixelSplit(uint8_t y, uint8_t u, uint8_t v) {
  const SplitTables& t = Tables();
  const int y6 = y >> 2, u6 = u >> 2, v6 = v >> 2;
  const uint32_t spread =
      t.red[v6 * 64 + y6] | t.blue[u6 * 64 + y6] | SpreadGreen(4000 * y6 + t.green[v6 * 64 + u6]);
  return PackShiftedSum(spread);
}

void ConvertPictureRowsRgb32(const YuvPicture& picture, int top, int count, uint32_t* out,
                             std::ptrdiff_t stride) {
  for (int row = top; row < top + count;) {
    const uint8_t* y = picture.y + static_cast<std::ptrdiff_t>(row) * picture.yStride;
    const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(row / 2) * picture.uvStride;
    uint32_t* line = out + static_cast<std::ptrdiff_t>(row - top) * stride;
    const bool pair = row % 2 == 0 && row + 1 < top + count;
    ConvertRowPairRgb32(y, pair ? y + picture.yStride : nullptr, picture.u + chroma,
                        picture.v + chroma, line, pair ? line + stride : nullptr,
                        picture.width / 2);
    row += pair ? 2 : 1;
  }
}

bool CanResampleYuv(const YuvPicture& picture) {
  return picture.IsValid() && picture.width >= 2 && picture.height >= 2 && picture.width % 2 == 0 &&
         picture.height % 2 == 0;
}

void ResampleYuvToRgb565(const ScalePlan& plan, const YuvPicture& picture, uint16_t* dst,
                         int dstStride, int firstRow, int rowCount, bool resume,
                         ResampleCarry* carry) {
  if (!dst || !picture.IsValid()) return;
  if (plan.Rotate() || firstRow < 0) firstRow = 0;
  const int lastRow = plan.Rotate() || rowCount < 0
                          ? plan.DstHeight()
                          : std::min(plan.DstHeight(), firstRow + rowCount);
  if (lastRow <= firstRow) return;
  // At the picture's own size every destination pixel is its source pixel:
  // the whole-picture converter writes the result straight, without the
  // spread rows and sums (full screen on a monitor of the stream's size).
  // Rows go in chroma pairs, so a band starts on an even row.
  if (!plan.Rotate() && plan.SrcWidth() == picture.width && plan.SrcHeight() == picture.height &&
      plan.DstWidth() == picture.width && plan.DstHeight() == picture.height &&
      CanResampleYuv(picture) && firstRow % 2 == 0 && (lastRow - firstRow) % 2 == 0) {
    if (const YuvConverter convert = ConverterLut() ? SelectConverter(16, 0) : nullptr) {
      convert(dst, picture.y + static_cast<std::ptrdiff_t>(firstRow) * picture.yStride,
              picture.u + static_cast<std::ptrdiff_t>(firstRow / 2) * picture.uvStride,
              picture.v + static_cast<std::ptrdiff_t>(firstRow / 2) * picture.uvStride,
              picture.width, lastRow - firstRow, (dstStride > 0 ? dstStride : picture.width) * 2,
              picture.yStride, picture.uvStride);
      return;
    }
  }
  const SplitTables& t = Tables();
  // A dense even row is converted together with the next row, which shares
  // its chroma samples; that row's touched pixels wait here until asked for
  // (rows are asked for in ascending order).
  constexpr int kMostPending = 4096;
  uint32_t ownPending[kMostPending];
  int ownPendingRow = -1;
  if (carry && carry->pending.size() < static_cast<size_t>(kMostPending)) {
    carry->pending.resize(kMostPending);
  }
  uint32_t* pending = carry ? carry->pending.data() : ownPending;
  int& pendingRow = carry ? carry->pendingRow : ownPendingRow;
  if (!resume) pendingRow = -1;
  // The source rows the row map asks for: the next row is converted along
  // only when it is asked for too (a strong downscale skips most rows).
  constexpr int kMostMarked = 4096;
  uint64_t asked[kMostMarked / 64] = {};
  const std::vector<int>& rowMap = plan.RowMap();
  const int markFrom = plan.Rotate() ? 0 : firstRow;
  // (and the partner that the next band's first lines may ask for)
  const int markTo = plan.Rotate() ? static_cast<int>(rowMap.size())
                                   : std::min(static_cast<int>(rowMap.size()), lastRow + 2);
  for (int line = markFrom; line < markTo; ++line) {
    const int position = rowMap[line];
    for (const int row : {position >> 1, (position >> 1) + (position & 1)}) {
      if (row < kMostMarked) asked[row / 64] |= uint64_t{1} << (row % 64);
    }
  }
  const auto isAsked = [&asked](int row) {
    return row >= kMostMarked || ((asked[row / 64] >> (row % 64)) & 1) != 0;
  };
  // Converts only the touched pixels of a touched row, to exactly the values
  // of the whole-picture converter.
  plan.Run(
      [&picture, &t, pending, &pendingRow, &isAsked](int row, const int* columns, int count,
                                                     uint32_t* out) {
        if (row == pendingRow) {
          std::copy(pending, pending + count, out);  // the same columns every time
          pendingRow = -1;
          return;
        }
        const uint8_t* y = picture.y + static_cast<std::ptrdiff_t>(row) * picture.yStride;
        const std::ptrdiff_t chromaRow = static_cast<std::ptrdiff_t>(row >> 1) * picture.uvStride;
        const uint8_t* u = picture.u + chromaRow;
        const uint8_t* v = picture.v + chromaRow;
        if (count * 4 >= columns[count - 1] - columns[0] + 1) {
          // Most columns of the stretch are touched (a downscale by less than
          // about four, or none): the row converter does whole runs of chroma
          // pairs many pixels per instruction, and the touched ones are
          // picked from each run. A run starts at the next touched pair, so
          // gaps between runs are skipped.
          const bool pair = (row & 1) == 0 && row + 1 < picture.height && count <= kMostPending &&
                            isAsked(row + 1);
          const uint8_t* next = y + picture.yStride;
          const bool contiguous = columns[count - 1] - columns[0] + 1 == count;
          uint16_t pixels[kRun] = {};
          uint16_t nextPixels[kRun] = {};
          uint32_t spread[kRun];
          uint32_t nextSpread[kRun];
          for (int k = 0; k < count;) {
            const int start = columns[k] & ~1;
            const int end = std::min(start + kRun, picture.width);  // both even
            if (pair) {
              ConvertRowPairRgb565(y + start, next + start, u + start / 2, v + start / 2, pixels,
                                   nextPixels, (end - start) / 2);
            } else {
              ConvertRowRgb565(y + start, u + start / 2, v + start / 2, pixels, (end - start) / 2);
            }
            if (contiguous) {
              // columns[k..] are start + from, start + from + 1, ...
              const int from = columns[k] - start;
              const int n = std::min(end - columns[k], count - k);
              SpreadRgb565Row(pixels + from, out + k, n);
              if (pair) SpreadRgb565Row(nextPixels + from, pending + k, n);
              k += n;
              continue;
            }
            SpreadRun(pixels, spread);
            if (pair) {
              SpreadRun(nextPixels, nextSpread);
              for (; k < count && columns[k] < end; ++k) {
                out[k] = spread[columns[k] - start];
                pending[k] = nextSpread[columns[k] - start];
              }
            } else {
              for (; k < count && columns[k] < end; ++k) out[k] = spread[columns[k] - start];
            }
          }
          pendingRow = pair ? row + 1 : -1;
          return;
        }
        // Neighbouring columns share their chroma sample.
        int chroma = -1;
        const uint32_t* red = t.red;
        const uint32_t* blue = t.blue;
        int green = 0;
        for (int k = 0; k < count; ++k) {
          const int column = columns[k];
          if ((column >> 1) != chroma) {
            chroma = column >> 1;
            const int u6 = u[chroma] >> 2;
            const int v6 = v[chroma] >> 2;
            red = t.red + v6 * 64;
            blue = t.blue + u6 * 64;
            green = t.green[v6 * 64 + u6];
          }
          const int y6 = y[column] >> 2;
          out[k] = red[y6] | blue[y6] | SpreadGreen(4000 * y6 + green);
        }
      },
      dst, dstStride, firstRow, lastRow - firstRow, resume);
}

}  // namespace tolvik
