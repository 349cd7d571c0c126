// Scaling and quarter-turn rotation of RGB565 pictures through half-pixel
// index maps: every destination sample is a source pixel or the per-channel
// average of two or four neighbours (each 5-, 6- or 5-bit field summed and
// divided, truncated). Integer arithmetic only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvik {

// Fills out[0..M-1] with half-pixel positions 0..2n-2 in a source of n pixels
// (2k is pixel k, 2k+1 lies halfway between pixels k and k+1). The first
// sample maps to 0 and the last to 2n-2; ties go toward the previous choice.
void BuildIndexMap(int n, int M, int* out);

// Scales a packed source picture into a packed destination.
void ScaleRgb565(const uint16_t* src, int srcWidth, int srcHeight, uint16_t* dst, int dstWidth,
                 int dstHeight);

// Turns the source a quarter turn clockwise while scaling; dstWidth and
// dstHeight are those of the turned picture. The source's top row becomes the
// destination's right-most column.
void RotateScaleRgb565(const uint16_t* src, int srcWidth, int srcHeight, uint16_t* dst,
                       int dstWidth, int dstHeight);

// One scaling job prepared for repeated use: the index maps, the source rows
// and columns they touch, and working rows. Kept between frames so that a
// stream of equally sized pictures builds them once. Not shared between
// threads.
class ScalePlan {
 public:
  ScalePlan() { UseVector(true); }

  // Rebuilds the maps when the job differs from the last one.
  void Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight, bool rotate);

  // Half-pixel positions of the source rows (one per destination row, or per
  // destination column when turning) and of the source columns.
  const std::vector<int>& RowMap() const { return rows_; }
  const std::vector<int>& ColumnMap() const { return columns_; }
  int SrcWidth() const { return srcWidth_; }
  int SrcHeight() const { return srcHeight_; }
  int DstWidth() const { return dstWidth_; }
  int DstHeight() const { return dstHeight_; }
  bool Rotate() const { return rotate_; }
  bool IsValid() const { return !rows_.empty() && !columns_.empty(); }

  // The line sums use AVX2 where the processor has it (the default), else
  // the plain loops; both give the same pixels. Off: the plain loops always.
  void UseVector(bool on);
  bool UsesVector() const { return vector_; }

  // Resamples a source given as rows of RGB565 pixels: convertRow(row,
  // columns, count, out) must store the pixels of source row `row` at the
  // `count` columns listed in `columns` (ascending) into out[0..count-1],
  // spread with SpreadRgb565. Destination rows lie dstStride pixels apart
  // (0: packed, DstWidth()). Without turning, only the destination rows
  // [firstLine, firstLine + lineCount) may be made (lineCount < 0: to the
  // end), the first of them at dst; a turned picture is always made whole.
  // `resume`: this call goes on where the last one stopped, on the same
  // source, so the source rows it kept are used again instead of converted.
  template <class ConvertRow>
  void Run(const ConvertRow& convertRow, uint16_t* dst, int dstStride = 0, int firstLine = 0,
           int lineCount = -1, bool resume = false) const;

 private:
  // One destination line from one spread source row (b null: a whole-pixel
  // row position) or two, summed through the column indices.
  void SumLine(const uint32_t* a, const uint32_t* b, uint16_t* out) const;

  int srcWidth_ = -1;
  int srcHeight_ = -1;
  int dstWidth_ = -1;
  int dstHeight_ = -1;
  bool rotate_ = false;
  std::vector<int> rows_;
  std::vector<int> columns_;
  // Source columns that the column map touches, in order (every column of
  // the stretch when it touches most of them), and for each column sample
  // the indices of its left and right pixel among them (equal for a
  // whole-pixel position).
  std::vector<int> usedColumns_;
  std::vector<int> leftIndex_;
  std::vector<int> rightIndex_;
  // Working rows: two source rows (spread to 32-bit sums) and one output line.
  mutable std::vector<uint32_t> spread_[2];
  mutable int spreadRow_[2] = {-1, -1};
  mutable int stoppedAt_ = -1;  // the line after the last call's
  mutable int nextSlot_ = 0;    // the slot the next converted row goes to
  mutable std::vector<uint16_t> line_;
  mutable std::vector<uint32_t> sums_;  // two spread rows added, column by column
  bool vector_ = false;
};

// Scales (or turns and scales, as the plan says) with a prepared plan,
// without allocating. Strides are in pixels (dstStride 0: packed).
void ResampleRgb565(const ScalePlan& plan, const uint16_t* src, int srcStride, uint16_t* dst,
                    int dstStride = 0);

// An RGB565 pixel with each field moved apart so that four pixels can be
// summed field by field in one 32-bit word: blue at bit 0 and red at 11 where
// they are, green moved up to bit 21.
inline uint32_t SpreadRgb565(uint16_t p) {
  return (p & 0xF81Fu) | (static_cast<uint32_t>(p & 0x07E0u) << 16);
}

// out[i] = SpreadRgb565(in[i]) for `count` pixels, many at a time.
void SpreadRgb565Row(const uint16_t* in, uint32_t* out, int count);

// A sum of spread pixels shifted right by 1 (two pixels) or 2 (four): each
// field's quotient, truncated, is then in its place and the bits below it
// are dropped.
inline uint16_t PackShiftedSum(uint32_t shifted) {
  return static_cast<uint16_t>((shifted & 0xF81Fu) | ((shifted >> 16) & 0x07E0u));
}

// A sum of four spread pixels divided by four, field by field, packed again.
inline uint16_t PackQuarterSum(uint32_t sum) { return PackShiftedSum(sum >> 2); }

// A sum of two spread pixels divided by two, field by field, packed again.
inline uint16_t PackHalfSum(uint32_t sum) { return PackShiftedSum(sum >> 1); }

template <class ConvertRow>
void ScalePlan::Run(const ConvertRow& convertRow, uint16_t* dst, int dstStride, int firstLine,
                    int lineCount, bool resume) const {
  if (!IsValid() || !dst) return;
  const size_t stride = static_cast<size_t>(dstStride > 0 ? dstStride : dstWidth_);
  const int used = static_cast<int>(usedColumns_.size());
  const int lineLength = static_cast<int>(columns_.size());
  const int lines = static_cast<int>(rows_.size());
  if (rotate_ || firstLine < 0) firstLine = 0;
  const int lineEnd = rotate_ || lineCount < 0 ? lines : std::min(lines, firstLine + lineCount);
  if (!resume || firstLine == 0 || firstLine != stoppedAt_) {
    spreadRow_[0] = spreadRow_[1] = -1;
    nextSlot_ = 0;
  }
  stoppedAt_ = lineEnd;
  int& nextSlot = nextSlot_;
  // Spreads source row `row` into a slot, unless one of the two holds it.
  auto spreadRow = [&](int row) -> const uint32_t* {
    for (int slot = 0; slot < 2; ++slot) {
      if (spreadRow_[slot] == row) return spread_[slot].data();
    }
    const int slot = nextSlot;
    nextSlot ^= 1;
    uint32_t* out = spread_[slot].data();
    convertRow(row, usedColumns_.data(), used, out);
    spreadRow_[slot] = row;
    return out;
  };
  for (int i = firstLine; i < lineEnd; ++i) {
    uint16_t* out = rotate_ ? line_.data() : dst + static_cast<size_t>(i - firstLine) * stride;
    if (i > firstLine && rows_[i] == rows_[i - 1]) {
      // A stretch gives lines from the same source rows: the last line
      // again (a turned picture still holds it in line_).
      if (!rotate_) std::copy(out - stride, out - stride + lineLength, out);
    } else {
      // A whole-pixel position counts its pixel twice, a half position both
      // neighbours, so that every sum is divided by the same power of two.
      const int top = rows_[i] >> 1;
      const int bottom = top + (rows_[i] & 1);
      const uint32_t* a = spreadRow(top);
      SumLine(a, top == bottom ? nullptr : spreadRow(bottom), out);
    }
    if (rotate_) {
      uint16_t* column = dst + (dstWidth_ - 1 - i);
      for (int j = 0; j < lineLength; ++j) column[static_cast<size_t>(j) * stride] = out[j];
    }
  }
}

}  // namespace tolvik
