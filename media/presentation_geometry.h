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
  int left = 0;         // where the drawn picture's top-left corner goes
  int top = 0;
  int builtWidth = 0;   // size of the picture built by the scaler
  int builtHeight = 0;
  bool tryFrameBuffer = false;  // direct frame-buffer output is tried first
  int drawnWidth = 0;           // size drawn at the screen's top-left corner
  int drawnHeight = 0;
};

// The full-screen rule for a screen of width x height pixels. On 480 x 640 and
// 480 x 800 screens the picture is built at half size and drawn doubled.
FullScreenLayout ChooseFullScreenLayout(int width, int height);

struct PictureRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The largest rectangle with the picture's aspect ratio inside an area of
// areaWidth x areaHeight, centred (the bands left over stay empty). A picture
// of unknown size fills the area.
PictureRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

// Whether a screen of this size is one of the handheld screens whose
// full-screen rules are fixed (240 x 320, 480 x 640, 240 x 400, 480 x 800,
// 320 x 240).
bool IsHandheldScreen(int width, int height);

// The full-screen rule when the screen is a desktop monitor the window really
// covers (desktopScreen): a landscape screen other than the handheld sizes
// shows the picture unturned with its aspect ratio kept, centred; every other
// screen, and every screen that is not a desktop monitor, follows
// ChooseFullScreenLayout.
FullScreenLayout ChooseFullScreenLayout(int width, int height, int pictureWidth,
                                        int pictureHeight, bool desktopScreen);

}  // namespace tolvik
