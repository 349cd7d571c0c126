// YUV 4:2:0 rows to RGB565 computed from a fixed-point form of the lookup
// table's formula, many pixels per instruction, with exactly the table's
// values for every Y, U and V.
#pragma once

#include <cstdint>

namespace tolvik {

// Converts `blocks` 2 x 2 blocks: rows y0 and y1 (2 * blocks samples each)
// share the chroma samples u[0..blocks-1] and v[0..blocks-1]; the pixels go to
// out0 and out1.
void ConvertRowPairRgb565(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                          uint16_t* out0, uint16_t* out1, int blocks);

// One row alone: `blocks` pairs of pixels of row y sharing u[0..blocks-1]
// and v[0..blocks-1], the same values as either row of the pair converter.
void ConvertRowRgb565(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint16_t* out,
                      int blocks);

// The kernels, for tests that compare them: one block at a time, 128-bit
// (the x86-64 baseline) and 256-bit (taken only where the processor has it;
// elsewhere the 128-bit one runs). ConvertRowPairRgb565 uses the widest.
enum class ConvertKernel { kScalar, kSse2, kAvx2 };
void ConvertRowPairRgb565With(ConvertKernel kernel, const uint8_t* y0, const uint8_t* y1,
                              const uint8_t* u, const uint8_t* v, uint16_t* out0, uint16_t* out1,
                              int blocks);
void ConvertRowRgb565With(ConvertKernel kernel, const uint8_t* y, const uint8_t* u,
                          const uint8_t* v, uint16_t* out, int blocks);

// One pixel by the same formula (the scalar path of the row converter).
uint16_t ConvertPixelFixed(uint8_t y, uint8_t u, uint8_t v);

// The pair converter's pixels widened as a desktop window's 32-bit pixels
// (WidenRgb565 of each), without making the RGB565 rows: y1 and out1 may be
// null for one row. Rows whose output lies on 16-byte boundaries are
// streamed to memory (the window system reads them, not this thread); the
// caller fences them (_mm_sfence) before another thread reads them.
void ConvertRowPairRgb32(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                         uint32_t* out0, uint32_t* out1, int blocks);
// The kernels as above: kSse2 runs the one-pixel path (there is no 128-bit
// form). True where ConvertRowPairRgb32 has a vector kernel on this processor.
void ConvertRowPairRgb32With(ConvertKernel kernel, const uint8_t* y0, const uint8_t* y1,
                             const uint8_t* u, const uint8_t* v, uint32_t* out0, uint32_t* out1,
                             int blocks);
bool HasVectorRgb32Rows();

}  // namespace tolvik
