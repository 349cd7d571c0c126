// A small 5 x 7 bitmap font (digits, upper-case letters and a few signs).
#pragma once

#include <array>
#include <cstdint>

namespace tolvik::device {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Rows top to bottom; bit 4 is the leftmost column. Lower-case letters map to
// upper case; characters without a glyph give a question mark.
const std::array<uint8_t, kGlyphHeight>& Glyph(char c);

}  // namespace tolvik::device
