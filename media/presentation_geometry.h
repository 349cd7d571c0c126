// Where and how big decoded pictures are drawn: the fixed video area of the
// windowed layout and the full-screen rules per screen size.
#pragma once

namespace tolvik {

constexpr int kVideoAreaWidth = 240;
constexpr int kVideoAreaHeight = 192;
constexpr int kVideoAreaLeft = 0;

// Top of the video area: centred in 54..250 for layout mode 3, else in 14..212.
constexpr int VideoAreaTop(int layoutMode) {
  return layoutMode == 3 ? 54 + (196 - kVideoAreaHeight) / 2 : 14 + (198 - kVideoAreaHeight) / 2;
}

struct FullScreenLayout {
  bool rotate = false;  // quarter turn clockwise (upright screens)
  int builtWidth = 0;   // size of the picture built by the scaler
  int builtHeight = 0;
  bool tryFrameBuffer = false;  // direct frame-buffer output is tried first
  int drawnWidth = 0;           // size drawn at the screen's top-left corner
  int drawnHeight = 0;
};

// The full-screen rule for a screen of width x height pixels. On 480 x 640 and
// 480 x 800 screens the picture is built at half size and drawn doubled.
FullScreenLayout ChooseFullScreenLayout(int width, int height);

}  // namespace tolvik
