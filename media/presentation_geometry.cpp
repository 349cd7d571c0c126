/*
 * Chooses how a picture is laid out on a full screen and fits a picture into an area while keeping
 * its aspect ratio. The two-argument ChooseFullScreenLayout decides from the screen size alone and
 * turns portrait screens. The five-argument form falls back to it for non-desktop, portrait or
 * handheld screens, and otherwise letterboxes the picture with FitPicture.
 */
#include "media/presentation_geometry.h"

#include <cstdint>

namespace tolvik {

FullScreenLayout ChooseFullScreenLayout(int width, int height) {
  FullScreenLayout layout;
  layout.drawnWidth = width;
  layout.drawnHeight = height;
  layout.builtWidth = width;
  layout.builtHeight = height;
  if (width > height) return layout;  // landscape: scaled, not turned
  layout.rotate = true;
  if ((width == 240 && height == 320) || (width == 240 && height == 400)) return layout;
  // Here the picture is built at half size and drawn at full size, for example built at 240x320
  // and drawn at 480x640.
  if (width == 480 && (height == 640 || height == 800)) {
    layout.builtWidth = width / 2;
    layout.builtHeight = height / 2;
    return layout;
  }
  // Any other portrait size is turned and also asks for the frame buffer.
  layout.tryFrameBuffer = true;
  return layout;
}

PictureRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  PictureRect rect{0, 0, areaWidth, areaHeight};
  // A zero or negative size on either side gives the whole area.
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return rect;
  // Compare w/h ratios by cross-multiplying in 64 bits; round to the nearest pixel.
  const int64_t wide = static_cast<int64_t>(pictureWidth) * areaHeight;
  const int64_t tall = static_cast<int64_t>(pictureHeight) * areaWidth;
  if (wide > tall) {
    // For example, 1280x720 into 800x600: 768000 > 576000, so the height becomes (800*720*2 +
    // 1280) / 2560 = 450, and top is (600 - 450) / 2 = 75.
    rect.height = static_cast<int>((static_cast<int64_t>(areaWidth) * pictureHeight * 2 +
                                    pictureWidth) / (2 * static_cast<int64_t>(pictureWidth)));
    if (rect.height < 1) rect.height = 1;
  } else if (wide < tall) {
    rect.width = static_cast<int>((static_cast<int64_t>(areaHeight) * pictureWidth * 2 +
                                   pictureHeight) / (2 * static_cast<int64_t>(pictureHeight)));
    if (rect.width < 1) rect.width = 1;
  }
  // Centres the picture; with an odd leftover, the extra pixel goes to the right or the bottom.
  rect.left = (areaWidth - rect.width) / 2;
  rect.top = (areaHeight - rect.height) / 2;
  return rect;
}

bool IsHandheldScreen(int width, int height) {
  return (width == 240 && height == 320) || (width == 480 && height == 640) ||
         (width == 240 && height == 400) || (width == 480 && height == 800) ||
         (width == 320 && height == 240);
}

FullScreenLayout ChooseFullScreenLayout(int width, int height, int pictureWidth,
                                        int pictureHeight, bool desktopScreen) {
  if (!desktopScreen || width <= height || IsHandheldScreen(width, height)) {
    return ChooseFullScreenLayout(width, height);
  }
  const PictureRect fit = FitPicture(pictureWidth, pictureHeight, width, height);
  FullScreenLayout layout;
  layout.left = fit.left;
  layout.top = fit.top;
  layout.builtWidth = layout.drawnWidth = fit.width;
  layout.builtHeight = layout.drawnHeight = fit.height;
  return layout;
}

}  // namespace tolvik
