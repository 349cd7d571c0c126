#include "media/rgb565_scaler.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLVIK_SCALER_AVX2 1
#endif

namespace tolvik {
namespace {

// A touched stretch of source columns is kept whole when at least this share
// of it is touched: converting and adding a few untouched columns costs less
// than picking the touched ones out.
constexpr int kDenseShare = 4;

// Values readable past the last column of a working row.
constexpr size_t kVectorSlack = 16;

#if defined(TOLVIK_SCALER_AVX2)
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

// Sixteen pixels at a time; the interleave works within each 128-bit half,
// so the quarters are put in order first.
__attribute__((target("avx2"))) int SpreadRowAvx2(const uint16_t* in, uint32_t* out, int count) {
  const __m256i redBlue = _mm256_set1_epi16(static_cast<short>(0xF81F));
  const __m256i green = _mm256_set1_epi16(0x07E0);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i p = _mm256_permute4x64_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), 0xD8);
    const __m256i low = _mm256_and_si256(p, redBlue), high = _mm256_and_si256(p, green);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_unpacklo_epi16(low, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_unpackhi_epi16(low, high));
  }
  return i;
}

// sums[k] = a[k] + b[k].
__attribute__((target("avx2"))) void AddRowsAvx2(const uint32_t* a, const uint32_t* b, int count,
                                                 uint32_t* sums) {
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k), _mm256_add_epi32(x, y));
  }
  for (; k < count; ++k) sums[k] = a[k] + b[k];
}

// Eight sums of two spread values picked through the indices, shifted right
// by `extra` (1 for sums of two pixels, 2 for four) and packed to RGB565
// (PackShiftedSum) in the low half of each 32-bit lane. The indices never
// decrease: when the eight samples span fewer than 16 values, these are
// loaded as they lie and picked by permutes, else gathered one by one. `s`
// has 15 readable values after its last one.
__attribute__((target("avx2"))) inline __m256i GatherPack8(const uint32_t* s, const int* left,
                                                           const int* right, __m128i extra) {
  const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left));
  const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right));
  const int base = left[0];
  const int span = right[7] - base;
  __m256i sum;
  if (span < 8) {
    const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + base));
    const __m256i from = _mm256_set1_epi32(base);
    sum = _mm256_add_epi32(_mm256_permutevar8x32_epi32(values, _mm256_sub_epi32(l, from)),
                           _mm256_permutevar8x32_epi32(values, _mm256_sub_epi32(r, from)));
  } else if (span < 16) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + base));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + base + 8));
    const __m256i from = _mm256_set1_epi32(base), seven = _mm256_set1_epi32(7);
    const __m256i li = _mm256_sub_epi32(l, from), ri = _mm256_sub_epi32(r, from);
    // The permutes read the index's low three bits; the eighth picks the half.
    const __m256i a = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, li),
                                         _mm256_permutevar8x32_epi32(high, li),
                                         _mm256_cmpgt_epi32(li, seven));
    const __m256i b = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, ri),
                                         _mm256_permutevar8x32_epi32(high, ri),
                                         _mm256_cmpgt_epi32(ri, seven));
    sum = _mm256_add_epi32(a, b);
  } else {
    const int* values = reinterpret_cast<const int*>(s);
    sum = _mm256_add_epi32(_mm256_i32gather_epi32(values, l, 4),
                           _mm256_i32gather_epi32(values, r, 4));
  }
  const __m256i shifted = _mm256_srl_epi32(sum, extra);
  return _mm256_or_si256(
      _mm256_and_si256(shifted, _mm256_set1_epi32(0xF81F)),
      _mm256_and_si256(_mm256_srli_epi32(shifted, 16), _mm256_set1_epi32(0x07E0)));
}

// out[j] = PackShiftedSum((s[left[j]] + s[right[j]]) >> extra).
__attribute__((target("avx2"))) void GatherPackAvx2(const uint32_t* s, const int* left,
                                                    const int* right, int count, int extra,
                                                    uint16_t* out) {
  const __m128i shift = _mm_cvtsi32_si128(extra);
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m256i first = GatherPack8(s, left + j, right + j, shift);
    const __m256i second = GatherPack8(s, left + j + 8, right + j + 8, shift);
    // The pack works within each 128-bit half: put the quarters in order.
    const __m256i packed =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), packed);
  }
  for (; j < count; ++j) out[j] = PackShiftedSum((s[left[j]] + s[right[j]]) >> extra);
}
#endif

}  // namespace

void SpreadRgb565Row(const uint16_t* in, uint32_t* out, int count) {
  int i = 0;
#if defined(TOLVIK_SCALER_AVX2)
  if (HasAvx2()) i = SpreadRowAvx2(in, out, count);
#endif
#if defined(__SSE2__)
  // Red and blue stay in the low half of each word, green goes to the high half.
  const __m128i redBlue = _mm_set1_epi16(static_cast<short>(0xF81F));
  const __m128i green = _mm_set1_epi16(0x07E0);
  for (; i + 8 <= count; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i low = _mm_and_si128(p, redBlue), high = _mm_and_si128(p, green);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(low, high));
  }
#endif
  for (; i < count; ++i) out[i] = SpreadRgb565(in[i]);
}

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
  // Most of the stretch touched: all of it, so that source rows are
  // converted in one piece and the indices are the columns' offsets.
  const int first = usedColumns_.front();
  const int span = usedColumns_.back() - first + 1;
  if (static_cast<int>(usedColumns_.size()) * kDenseShare >= span) {
    usedColumns_.resize(span);
    for (int k = 0; k < span; ++k) usedColumns_[k] = first + k;
    for (int j = 0; j < columnSamples; ++j) {
      leftIndex_[j] = (columns_[j] >> 1) - first;
      rightIndex_[j] = leftIndex_[j] + (columns_[j] & 1);
    }
  }
  // (with room for the vector sums' loads past the last column)
  spread_[0].assign(usedColumns_.size() + kVectorSlack, 0);
  spread_[1].assign(usedColumns_.size() + kVectorSlack, 0);
  line_.assign(rotate ? columnSamples : 0, 0);
  sums_.assign(usedColumns_.size() + kVectorSlack, 0);
}

void ScalePlan::UseVector(bool on) {
#if defined(TOLVIK_SCALER_AVX2)
  vector_ = on && HasAvx2();
#else
  vector_ = false;
  (void)on;
#endif
}

void ScalePlan::SumLine(const uint32_t* a, const uint32_t* b, uint16_t* out) const {
  const int* left = leftIndex_.data();
  const int* right = rightIndex_.data();
  const int count = static_cast<int>(columns_.size());
#if defined(TOLVIK_SCALER_AVX2)
  if (vector_) {
    // Two rows are added once, then each sample takes two of the sums.
    if (b) {
      AddRowsAvx2(a, b, static_cast<int>(usedColumns_.size()), sums_.data());
      GatherPackAvx2(sums_.data(), left, right, count, 2, out);
    } else {
      GatherPackAvx2(a, left, right, count, 1, out);
    }
    return;
  }
#endif
  if (!b) {
    for (int j = 0; j < count; ++j) out[j] = PackHalfSum(a[left[j]] + a[right[j]]);
  } else {
    for (int j = 0; j < count; ++j) {
      out[j] = PackQuarterSum(a[left[j]] + a[right[j]] + b[left[j]] + b[right[j]]);
    }
  }
}

void ResampleRgb565(const ScalePlan& plan, const uint16_t* src, int srcStride, uint16_t* dst,
                    int dstStride) {
  if (!src) return;
  plan.Run(
      [src, srcStride](int row, const int* columns, int count, uint32_t* out) {
        const uint16_t* in = src + static_cast<std::ptrdiff_t>(row) * srcStride;
        if (columns[count - 1] - columns[0] + 1 == count) {
          SpreadRgb565Row(in + columns[0], out, count);  // a whole stretch
        } else {
          for (int k = 0; k < count; ++k) out[k] = SpreadRgb565(in[columns[k]]);
        }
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
