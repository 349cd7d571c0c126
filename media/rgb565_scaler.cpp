#include "media/rgb565_scaler.h"

#include <cstddef>

namespace tolvik {

void BuildIndexMap(int n, int M, int* out) {
  if (n < 1 || M < 1 || !out) return;
  const int64_t N = 2 * static_cast<int64_t>(n) - 1;
  // Source position k weighs k (M-1); destination sample i weighs i (N-1):
  // both scales span 0..(N-1)(M-1), so the comparisons are exact.
  auto A = [&](int64_t k) { return k * (M - 1); };
  int64_t b = 0;
  for (int i = 0; i < M; ++i) {
    const int64_t t = static_cast<int64_t>(i) * (N - 1);
    int64_t choice;
    if (t == A(b)) {
      choice = b;
    } else if (t > A(b)) {
      int64_t k = b;
      while (A(k + 1) < t) ++k;
      choice = (t - A(k) < A(k + 1) - t) ? k : k + 1;
    } else {
      int64_t k = b;
      while (A(k - 1) > t) --k;
      choice = (A(k) - t < t - A(k - 1)) ? k : k - 1;
    }
    if (choice < 0) choice = 0;
    if (choice > N - 1) choice = N - 1;
    out[i] = static_cast<int>(choice);
    b = choice + 1;
  }
}

void ScalePlan::Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight, bool rotate) {
  if (srcWidth == srcWidth_ && srcHeight == srcHeight_ && dstWidth == dstWidth_ &&
      dstHeight == dstHeight_ && rotate == rotate_) {
    return;
  }
  srcWidth_ = srcWidth;
  srcHeight_ = srcHeight;
  dstWidth_ = dstWidth;
  dstHeight_ = dstHeight;
  rotate_ = rotate;
  rows_.clear();
  columns_.clear();
  usedColumns_.clear();
  leftIndex_.clear();
  rightIndex_.clear();
  if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return;
  // Rows of the source are spread over the destination's rows, or over its
  // columns when the picture is turned.
  const int rowSamples = rotate ? dstWidth : dstHeight;
  const int columnSamples = rotate ? dstHeight : dstWidth;
  rows_.assign(rowSamples, 0);
  columns_.assign(columnSamples, 0);
  BuildIndexMap(srcHeight, rowSamples, rows_.data());
  BuildIndexMap(srcWidth, columnSamples, columns_.data());
  // The map never decreases, so the touched columns come out in order, each
  // once. A sample between two columns touches the right one too, and when
  // the picture is stretched the next sample may ask again for the left one,
  // which is then the last but one: it is found there rather than added
  // again, so the list stays strictly increasing (the fused path converts it
  // in runs and relies on that).
  leftIndex_.resize(columnSamples);
  rightIndex_.resize(columnSamples);
  auto indexOf = [this](int column) {
    const int used = static_cast<int>(usedColumns_.size());
    if (used >= 1 && usedColumns_[used - 1] == column) return used - 1;
    if (used >= 2 && usedColumns_[used - 2] == column) return used - 2;
    usedColumns_.push_back(column);
    return used;
  };
  for (int j = 0; j < columnSamples; ++j) {
    const int column = columns_[j] >> 1;
    leftIndex_[j] = indexOf(column);
    rightIndex_[j] = (columns_[j] & 1) ? indexOf(column + 1) : leftIndex_[j];
  }
  spread_[0].assign(usedColumns_.size(), 0);
  spread_[1].assign(usedColumns_.size(), 0);
  line_.assign(rotate ? columnSamples : 0, 0);
}

void ResampleRgb565(const ScalePlan& plan, const uint16_t* src, int srcStride, uint16_t* dst,
                    int dstStride) {
  if (!src) return;
  plan.Run(
      [src, srcStride](int row, const int* columns, int count, uint32_t* out) {
        const uint16_t* in = src + static_cast<std::ptrdiff_t>(row) * srcStride;
        for (int k = 0; k < count; ++k) out[k] = SpreadRgb565(in[columns[k]]);
      },
      dst, dstStride);
}

void ScaleRgb565(const uint16_t* src, int srcWidth, int srcHeight, uint16_t* dst, int dstWidth,
                 int dstHeight) {
  if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return;
  ScalePlan plan;
  plan.Prepare(srcWidth, srcHeight, dstWidth, dstHeight, false);
  ResampleRgb565(plan, src, srcWidth, dst);
}

void RotateScaleRgb565(const uint16_t* src, int srcWidth, int srcHeight, uint16_t* dst,
                       int dstWidth, int dstHeight) {
  if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return;
  ScalePlan plan;
  plan.Prepare(srcWidth, srcHeight, dstWidth, dstHeight, true);
  ResampleRgb565(plan, src, srcWidth, dst);
}

}  // namespace tolvik
