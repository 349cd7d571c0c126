#include "media/yuv_rows.h"

#include "platform/image.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tolvik {
namespace {

// Each channel of the table's formula is (1000 * Y + chroma part) / 1000,
// clamped to 0..255 and cut to 5 or 6 bits. With Y, U and V cut to 6 bits
// (y6, u6, v6), the 6-bit value of a channel is clamp(y6 + k, 0, 63), where k
// depends on the chroma samples only (the 5-bit fields drop the lowest bit).
// The k below carry a bias of 64, so that they and y6 + k stay unsigned
// bytes; the constants were chosen so that the shifts give exactly the
// rounded-down quotients of the formula for all 64 (or 64 x 64) inputs.
//   red:   k + 64 = (351 * v6 + 5152) >> 8
//   blue:  k + 64 = (887 * u6 + 4384) >> 9
//   green: k + 64 = (-5505 * u6 - 11436 * v6 + 1590689) >> 14
constexpr int kBias = 64;

inline int RedOffset(int v6) { return (351 * v6 + 5152) >> 8; }
inline int BlueOffset(int u6) { return (887 * u6 + 4384) >> 9; }
inline int GreenOffset(int u6, int v6) { return (-5505 * u6 - 11436 * v6 + 1590689) >> 14; }

inline int Channel6(int y6, int offset) {
  const int value = y6 + offset - kBias;
  return value < 0 ? 0 : (value > 63 ? 63 : value);
}

inline uint16_t Pack(int y6, int red, int green, int blue) {
  return static_cast<uint16_t>(((Channel6(y6, red) >> 1) << 11) | (Channel6(y6, green) << 5) |
                               (Channel6(y6, blue) >> 1));
}

// The kernels convert blocks [first, last) (the vector ones from the start,
// returning how many they did); with y1 null only row y0 is converted.
void ConvertBlocksScalar(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                         uint16_t* out0, uint16_t* out1, int first, int last) {
  for (int c = first; c < last; ++c) {
    const int u6 = u[c] >> 2, v6 = v[c] >> 2;
    const int red = RedOffset(v6), blue = BlueOffset(u6), green = GreenOffset(u6, v6);
    out0[2 * c] = Pack(y0[2 * c] >> 2, red, green, blue);
    out0[2 * c + 1] = Pack(y0[2 * c + 1] >> 2, red, green, blue);
    if (!y1) continue;
    out1[2 * c] = Pack(y1[2 * c] >> 2, red, green, blue);
    out1[2 * c + 1] = Pack(y1[2 * c + 1] >> 2, red, green, blue);
  }
}

#if defined(__SSE2__)
inline __m128i Channel6Bytes(__m128i y6, __m128i offset) {
  return _mm_min_epu8(_mm_subs_epu8(_mm_add_epi8(y6, offset), _mm_set1_epi8(kBias)),
                      _mm_set1_epi8(63));
}

// 16 pixels of one row from their 6-bit luma and the chroma offsets, each
// repeated for the two pixels of its block.
inline void PackRow(__m128i y, __m128i red, __m128i green, __m128i blue, uint16_t* out) {
  const __m128i y6 = _mm_and_si128(_mm_srli_epi16(y, 2), _mm_set1_epi8(0x3F));
  const __m128i r = Channel6Bytes(y6, red);
  const __m128i g = Channel6Bytes(y6, green);
  const __m128i b = Channel6Bytes(y6, blue);
  // High byte: 5 bits of red, 3 high bits of green; low byte: 3 low bits of
  // green, 5 bits of blue. The 16-bit shifts move bits across the byte
  // boundary; the masks drop them.
  const __m128i high = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(r, 2), _mm_set1_epi8(char(0xF8))),
                                    _mm_and_si128(_mm_srli_epi16(g, 3), _mm_set1_epi8(0x07)));
  const __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g, 5), _mm_set1_epi8(char(0xE0))),
                                   _mm_and_si128(_mm_srli_epi16(b, 1), _mm_set1_epi8(0x1F)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(low, high));
}

int ConvertBlocksSse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                      uint16_t* out0, uint16_t* out1, int blocks) {
  const __m128i zero = _mm_setzero_si128();
  int c = 0;
  for (; c + 8 <= blocks; c += 8) {
    const __m128i u6 = _mm_srli_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + c)), zero), 2);
    const __m128i v6 = _mm_srli_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + c)), zero), 2);
    const __m128i red = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(v6, _mm_set1_epi16(351)), _mm_set1_epi16(5152)), 8);
    const __m128i blue = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(u6, _mm_set1_epi16(887)), _mm_set1_epi16(4384)), 9);
    const __m128i weights =
        _mm_set1_epi32(static_cast<int>((uint32_t(uint16_t(-11436)) << 16) | uint16_t(-5505)));
    const __m128i bias = _mm_set1_epi32(1590689);
    const __m128i greenLow = _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u6, v6), weights), bias), 14);
    const __m128i greenHigh = _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u6, v6), weights), bias), 14);
    const __m128i green8 = _mm_packus_epi16(_mm_packs_epi32(greenLow, greenHigh), zero);
    const __m128i redBlue = _mm_packus_epi16(red, blue);  // 8 red offsets, then 8 blue
    const __m128i redPairs = _mm_unpacklo_epi8(redBlue, redBlue);
    const __m128i bluePairs = _mm_unpackhi_epi8(redBlue, redBlue);
    const __m128i greenPairs = _mm_unpacklo_epi8(green8, green8);
    PackRow(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y0 + 2 * c)), redPairs, greenPairs,
            bluePairs, out0 + 2 * c);
    if (y1) {
      PackRow(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y1 + 2 * c)), redPairs, greenPairs,
              bluePairs, out1 + 2 * c);
    }
  }
  return c;
}

// The same with 256-bit vectors: 16 blocks, 32 pixels of each row. The
// chroma offsets are computed in 16-bit lanes in block order; a word holding
// an offset in both bytes repeats it for the two pixels of its block.
struct ChromaPairs {
  __m256i red, green, blue;
};

__attribute__((target("avx2"))) inline __m256i Doubled(__m256i offsets) {
  return _mm256_or_si256(offsets, _mm256_slli_epi16(offsets, 8));
}

// The offsets of blocks u[0..15], v[0..15], each for both pixels of its block.
__attribute__((target("avx2"))) inline ChromaPairs ChromaPairsAvx2(const uint8_t* u,
                                                                  const uint8_t* v) {
  const __m256i weights =
      _mm256_set1_epi32(static_cast<int>((uint32_t(uint16_t(-11436)) << 16) | uint16_t(-5505)));
  const __m256i greenBias = _mm256_set1_epi32(1590689);
  const __m256i u6 = _mm256_srli_epi16(
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), 2);
  const __m256i v6 = _mm256_srli_epi16(
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), 2);
  const __m256i red = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(v6, _mm256_set1_epi16(351)), _mm256_set1_epi16(5152)),
      8);
  const __m256i blue = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(u6, _mm256_set1_epi16(887)), _mm256_set1_epi16(4384)),
      9);
  // Blocks 0-3 and 8-11, then 4-7 and 12-15; packing them back within each
  // half restores the order.
  const __m256i greenLow = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u6, v6), weights), greenBias), 14);
  const __m256i greenHigh = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u6, v6), weights), greenBias), 14);
  const __m256i green = _mm256_packs_epi32(greenLow, greenHigh);
  return {Doubled(red), Doubled(green), Doubled(blue)};
}

// The 6-bit channels of 32 pixels of one row.
struct Channels6 {
  __m256i r, g, b;
};
__attribute__((target("avx2"))) inline Channels6 ChannelsAvx2(__m256i y, const ChromaPairs& c) {
  const __m256i bias = _mm256_set1_epi8(kBias), top = _mm256_set1_epi8(63);
  const __m256i y6 = _mm256_and_si256(_mm256_srli_epi16(y, 2), _mm256_set1_epi8(0x3F));
  return {_mm256_min_epu8(_mm256_subs_epu8(_mm256_add_epi8(y6, c.red), bias), top),
          _mm256_min_epu8(_mm256_subs_epu8(_mm256_add_epi8(y6, c.green), bias), top),
          _mm256_min_epu8(_mm256_subs_epu8(_mm256_add_epi8(y6, c.blue), bias), top)};
}

// 32 RGB565 pixels. The byte interleave works within each 128-bit half, so
// the halves are put back in order before storing.
__attribute__((target("avx2"))) inline void PackRowAvx2(__m256i y, const ChromaPairs& chroma,
                                                        uint16_t* out) {
  const auto [r, g, b] = ChannelsAvx2(y, chroma);
  const __m256i high =
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(r, 2), _mm256_set1_epi8(char(0xF8))),
                      _mm256_and_si256(_mm256_srli_epi16(g, 3), _mm256_set1_epi8(0x07)));
  const __m256i low =
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g, 5), _mm256_set1_epi8(char(0xE0))),
                      _mm256_and_si256(_mm256_srli_epi16(b, 1), _mm256_set1_epi8(0x1F)));
  const __m256i first = _mm256_unpacklo_epi8(low, high);   // pixels 0-7, 16-23
  const __m256i second = _mm256_unpackhi_epi8(low, high);  // pixels 8-15, 24-31
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_permute2x128_si256(first, second, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                      _mm256_permute2x128_si256(first, second, 0x31));
}

// Four byte vectors of 32 pixels each (blue, green, red, alpha) interleaved
// into 32-bit pixels and stored in order. The byte and word interleaves work
// within each 128-bit half: the first half holds pixels 0-15, the second
// 16-31, so each result's halves go to their own places.
template <bool kStream>
__attribute__((target("avx2"))) inline void StoreBgraAvx2(__m256i b, __m256i g, __m256i r,
                                                          uint32_t* out) {
  const __m256i alpha = _mm256_set1_epi8(char(0xFF));
  const __m256i bgLow = _mm256_unpacklo_epi8(b, g), bgHigh = _mm256_unpackhi_epi8(b, g);
  const __m256i raLow = _mm256_unpacklo_epi8(r, alpha), raHigh = _mm256_unpackhi_epi8(r, alpha);
  const __m256i quads[4] = {_mm256_unpacklo_epi16(bgLow, raLow), _mm256_unpackhi_epi16(bgLow, raLow),
                            _mm256_unpacklo_epi16(bgHigh, raHigh),
                            _mm256_unpackhi_epi16(bgHigh, raHigh)};
  for (int q = 0; q < 4; ++q) {
    const __m128i first = _mm256_castsi256_si128(quads[q]);
    const __m128i second = _mm256_extracti128_si256(quads[q], 1);
    if (kStream) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * q), first);
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16 + 4 * q), second);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * q), first);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 + 4 * q), second);
    }
  }
}

// A 6-bit channel cut to 5 bits and widened to 8: (v6 >> 1) << 3 | v6 >> 3.
__attribute__((target("avx2"))) inline __m256i Widen5Avx2(__m256i v6) {
  return _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v6, 2), _mm256_set1_epi8(char(0xF8))),
                         _mm256_and_si256(_mm256_srli_epi16(v6, 3), _mm256_set1_epi8(0x07)));
}

// 32 pixels of one row as 32-bit pixels: the 6-bit channels, red and blue
// cut to 5 bits, then each field's high bits repeated in its low bits
// (5 bits: v << 3 | v >> 2; 6 bits: v << 2 | v >> 4).
template <bool kStream>
__attribute__((target("avx2"))) inline void WidenRowAvx2(__m256i y, const ChromaPairs& chroma,
                                                         uint32_t* out) {
  const auto [r, g, b] = ChannelsAvx2(y, chroma);
  // The 16-bit shifts carry bits across the byte boundary; the masks drop them.
  const __m256i green8 =
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g, 2), _mm256_set1_epi8(char(0xFC))),
                      _mm256_and_si256(_mm256_srli_epi16(g, 4), _mm256_set1_epi8(0x03)));
  StoreBgraAvx2<kStream>(Widen5Avx2(b), green8, Widen5Avx2(r), out);
}

// Blocks of 16 for both output forms: `row(y, chroma, out)` makes 32 pixels.
template <class Out, class Row>
__attribute__((target("avx2"))) inline int BlocksAvx2(const uint8_t* y0, const uint8_t* y1,
                                                      const uint8_t* u, const uint8_t* v,
                                                      Out* out0, Out* out1, int blocks, Row row) {
  int c = 0;
  for (; c + 16 <= blocks; c += 16) {
    const ChromaPairs chroma = ChromaPairsAvx2(u + c, v + c);
    row(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y0 + 2 * c)), chroma, out0 + 2 * c);
    if (y1) {
      row(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y1 + 2 * c)), chroma, out1 + 2 * c);
    }
  }
  return c;
}

__attribute__((target("avx2"))) int ConvertBlocksAvx2(const uint8_t* y0, const uint8_t* y1,
                                                      const uint8_t* u, const uint8_t* v,
                                                      uint16_t* out0, uint16_t* out1, int blocks) {
  return BlocksAvx2(y0, y1, u, v, out0, out1, blocks, &PackRowAvx2);
}

template <bool kStream>
__attribute__((target("avx2"))) int WidenBlocksAvx2(const uint8_t* y0, const uint8_t* y1,
                                                    const uint8_t* u, const uint8_t* v,
                                                    uint32_t* out0, uint32_t* out1, int blocks) {
  return BlocksAvx2(y0, y1, u, v, out0, out1, blocks, &WidenRowAvx2<kStream>);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

void WidenBlocksScalar(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                       uint32_t* out0, uint32_t* out1, int first, int last) {
  for (int c = first; c < last; ++c) {
    const int u6 = u[c] >> 2, v6 = v[c] >> 2;
    const int red = RedOffset(v6), blue = BlueOffset(u6), green = GreenOffset(u6, v6);
    out0[2 * c] = WidenRgb565(Pack(y0[2 * c] >> 2, red, green, blue));
    out0[2 * c + 1] = WidenRgb565(Pack(y0[2 * c + 1] >> 2, red, green, blue));
    if (!y1) continue;
    out1[2 * c] = WidenRgb565(Pack(y1[2 * c] >> 2, red, green, blue));
    out1[2 * c + 1] = WidenRgb565(Pack(y1[2 * c + 1] >> 2, red, green, blue));
  }
}

}  // namespace

uint16_t ConvertPixelFixed(uint8_t y, uint8_t u, uint8_t v) {
  const int u6 = u >> 2, v6 = v >> 2;
  return Pack(y >> 2, RedOffset(v6), GreenOffset(u6, v6), BlueOffset(u6));
}

void ConvertRowPairRgb565With(ConvertKernel kernel, const uint8_t* y0, const uint8_t* y1,
                              const uint8_t* u, const uint8_t* v, uint16_t* out0, uint16_t* out1,
                              int blocks) {
  int done = 0;
#if defined(__SSE2__)
  if (kernel == ConvertKernel::kAvx2 && HasAvx2()) {
    done = ConvertBlocksAvx2(y0, y1, u, v, out0, out1, blocks);
  }
  if (kernel != ConvertKernel::kScalar) {
    done += ConvertBlocksSse2(y0 + 2 * done, y1 ? y1 + 2 * done : nullptr, u + done, v + done,
                              out0 + 2 * done, out1 ? out1 + 2 * done : nullptr, blocks - done);
  }
#else
  (void)kernel;
#endif
  ConvertBlocksScalar(y0, y1, u, v, out0, out1, done, blocks);
}

void ConvertRowPairRgb565(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                          uint16_t* out0, uint16_t* out1, int blocks) {
  ConvertRowPairRgb565With(ConvertKernel::kAvx2, y0, y1, u, v, out0, out1, blocks);
}

void ConvertRowRgb565With(ConvertKernel kernel, const uint8_t* y, const uint8_t* u,
                          const uint8_t* v, uint16_t* out, int blocks) {
  ConvertRowPairRgb565With(kernel, y, nullptr, u, v, out, nullptr, blocks);
}

void ConvertRowRgb565(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint16_t* out,
                      int blocks) {
  ConvertRowPairRgb565With(ConvertKernel::kAvx2, y, nullptr, u, v, out, nullptr, blocks);
}

void ConvertRowPairRgb32With(ConvertKernel kernel, const uint8_t* y0, const uint8_t* y1,
                             const uint8_t* u, const uint8_t* v, uint32_t* out0, uint32_t* out1,
                             int blocks) {
  int done = 0;
#if defined(__SSE2__)
  if (kernel == ConvertKernel::kAvx2 && HasAvx2()) {
    const auto aligned = [](const uint32_t* out) {
      return !out || (reinterpret_cast<uintptr_t>(out) & 15) == 0;
    };
    done = aligned(out0) && aligned(y1 ? out1 : nullptr)
               ? WidenBlocksAvx2<true>(y0, y1, u, v, out0, out1, blocks)
               : WidenBlocksAvx2<false>(y0, y1, u, v, out0, out1, blocks);
  }
#else
  (void)kernel;
#endif
  WidenBlocksScalar(y0, y1, u, v, out0, out1, done, blocks);
}

void ConvertRowPairRgb32(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                         uint32_t* out0, uint32_t* out1, int blocks) {
  ConvertRowPairRgb32With(ConvertKernel::kAvx2, y0, y1, u, v, out0, out1, blocks);
}

bool HasVectorRgb32Rows() {
#if defined(__SSE2__)
  return HasAvx2();
#else
  return false;
#endif
}

}  // namespace tolvik
