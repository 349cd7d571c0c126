// Scaling and quarter-turn rotation of RGB565 pictures through half-pixel
// index maps: every destination sample is a source pixel or the per-channel
// average of two or four neighbours. Integer arithmetic only.
#pragma once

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

// The index maps of one scaling job, kept between frames so that a stream of
// equally sized pictures builds them once.
class ScalePlan {
 public:
  // Rebuilds the maps when the job differs from the last one.
  void Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight, bool rotate);
  // Row positions (one per destination row, or per destination column when
  // rotating) and column positions.
  const std::vector<int>& RowMap() const { return rows_; }
  const std::vector<int>& ColumnMap() const { return columns_; }
  int DstWidth() const { return dstWidth_; }
  int DstHeight() const { return dstHeight_; }
  bool Rotate() const { return rotate_; }

 private:
  int srcWidth_ = -1;
  int srcHeight_ = -1;
  int dstWidth_ = -1;
  int dstHeight_ = -1;
  bool rotate_ = false;
  std::vector<int> rows_;
  std::vector<int> columns_;
};

// Scales (or turns and scales, as the plan says) with prepared maps, without
// allocating. srcStride is in pixels.
void ResampleRgb565(const ScalePlan& plan, const uint16_t* src, int srcStride, uint16_t* dst);

}  // namespace tolvik
