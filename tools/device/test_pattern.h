// The live test picture: a channel code strip, colour bars and a tinted ramp
// that differ per channel, the channel number in large digits, a running
// clock, a frame counter and a moving block, drawn straight into 4:2:0 planes.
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
  // Copies `part` with its top left corner at (x, y), both even, clipped.
  void Paste(const YuvImage& part, int x, int y);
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

// Adds noise of up to +-amplitude to every luma sample, as a camera's sensor
// does, so that the encoder has detail to spend its whole bit rate on.
// *state is the generator's state (any value but 0), carried between pictures.
void AddNoise(YuvImage* image, int amplitude, uint32_t* state);

// The channel code lets a test tell which channel a decoded picture (or a
// tile of a composed page) shows, after compression and scaling. The top
// sixth of the picture is a strip of four equal cells holding the bits of
// the channel number (0-15, as the live-video request names it), the most
// significant bit on the left. A 1 cell is white on its left half and black
// on its right half, a 0 cell the reverse; so every cell has an edge and a
// picture without the strip (black, grey) reads as no code.
inline constexpr int kChannelCodeBits = 4;
int ChannelCodeHeight(int picture_height);
void DrawChannelCode(YuvImage* image, int channel);
// Reads the code from 8-bit luma (or any brightness) samples of the picture
// area [x, x + width) x [y, y + height) of a plane with the given stride:
// per cell, the brightness a quarter and three quarters across it, halfway
// down the strip. Returns -1 when a cell's halves differ by less than 48.
int ReadChannelCode(const uint8_t* plane, int stride, int x, int y, int width, int height);

// "HH:MM:SS.mmm" for milliseconds since midnight.
std::string ClockText(int64_t ms_of_day);

}  // namespace tolvik::device
