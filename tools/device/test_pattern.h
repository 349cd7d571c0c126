// The live test picture: colour bars and a tinted ramp that differ per
// channel, the channel number in large digits, a running clock, a frame
// counter and a moving block, drawn straight into 4:2:0 planes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvik::device {

// Planar 4:2:0 picture, tightly packed (luma stride = width, chroma = width / 2).
struct YuvImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;

  YuvImage(int w, int h);
  int chroma_width() const { return (width + 1) / 2; }
  int chroma_height() const { return (height + 1) / 2; }
  // Fills the rectangle [x0, x1) x [y0, y1), clipped to the picture.
  void FillRect(int x0, int y0, int x1, int y1, uint8_t luma, uint8_t cb, uint8_t cr);
};

// Draws text with the built-in font, each font pixel a scale x scale block of
// luma; chroma is left as it is (draw on a neutral box for clean text).
void DrawText(YuvImage* image, int x, int y, int scale, const std::string& text, uint8_t luma);
int TextWidth(const std::string& text, int scale);

struct PatternInfo {
  int channel = 0;
  int64_t frame = 0;
  int64_t clock_ms = 0;  // time of day shown, milliseconds since midnight
};

void DrawTestPattern(YuvImage* image, const PatternInfo& info);

// "HH:MM:SS.mmm" for milliseconds since midnight.
std::string ClockText(int64_t ms_of_day);

}  // namespace tolvik::device
