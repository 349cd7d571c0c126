#include "media/presentation_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvik {
namespace {

TEST(PresentationGeometry, DesktopScreensKeepAspectAndHandheldRulesStay) {
  struct Case {
    int screenW, screenH, pictureW, pictureH;
    bool desktop;
    bool rotate;
    int left, top, builtW, builtH, drawnW, drawnH;
  };
  const Case cases[] = {
      // Desktop monitors: unturned, aspect kept, centred, built at the drawn size.
      {1920, 1080, 1920, 1080, true, false, 0, 0, 1920, 1080, 1920, 1080},
      {1920, 1080, 352, 288, true, false, 300, 0, 1320, 1080, 1320, 1080},
      {1920, 1080, 704, 576, true, false, 300, 0, 1320, 1080, 1320, 1080},
      {1280, 1024, 1920, 1080, true, false, 0, 152, 1280, 720, 1280, 720},
      {1366, 768, 240, 192, true, false, 203, 0, 960, 768, 960, 768},
      {2560, 1080, 1920, 1080, true, false, 320, 0, 1920, 1080, 1920, 1080},
      // Picture size not known yet: the whole screen.
      {1920, 1080, 0, 0, true, false, 0, 0, 1920, 1080, 1920, 1080},
      // Upright monitors keep the quarter turn (and try the frame buffer).
      {1080, 1920, 1920, 1080, true, true, 0, 0, 1080, 1920, 1080, 1920},
      // Handheld sizes follow their rules even when reported by a desktop.
      {320, 240, 352, 288, true, false, 0, 0, 320, 240, 320, 240},
      {240, 320, 352, 288, true, true, 0, 0, 240, 320, 240, 320},
      {480, 640, 352, 288, true, true, 0, 0, 240, 320, 480, 640},
      {480, 800, 352, 288, true, true, 0, 0, 240, 400, 480, 800},
      // Not a desktop monitor (framebuffer, --screen): landscape stretches as before.
      {1920, 1080, 352, 288, false, false, 0, 0, 1920, 1080, 1920, 1080},
      {800, 480, 352, 288, false, false, 0, 0, 800, 480, 800, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH) + " picture " +
                 std::to_string(c.pictureW) + "x" + std::to_string(c.pictureH) +
                 (c.desktop ? " desktop" : " handheld rules"));
    const FullScreenLayout layout =
        ChooseFullScreenLayout(c.screenW, c.screenH, c.pictureW, c.pictureH, c.desktop);
    EXPECT_EQ(layout.rotate, c.rotate);
    EXPECT_EQ(layout.left, c.left);
    EXPECT_EQ(layout.top, c.top);
    EXPECT_EQ(layout.builtWidth, c.builtW);
    EXPECT_EQ(layout.builtHeight, c.builtH);
    EXPECT_EQ(layout.drawnWidth, c.drawnW);
    EXPECT_EQ(layout.drawnHeight, c.drawnH);
    EXPECT_LE(layout.left + layout.drawnWidth, c.screenW);
    EXPECT_LE(layout.top + layout.drawnHeight, c.screenH);
  }
}

TEST(PresentationGeometry, FitPictureRoundsAndNeverVanishes) {
  // 4:3 into 16:9 and 16:9 into 4:3, odd leftovers split with the extra pixel last.
  PictureRect r = FitPicture(640, 480, 1001, 600);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.width, 800);
  EXPECT_EQ(r.top, 0);
  r = FitPicture(1920, 1080, 800, 600);
  EXPECT_EQ(r.height, 450);
  EXPECT_EQ(r.top, 75);
  // A very thin picture keeps at least one pixel.
  r = FitPicture(1, 4000, 1000, 100);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(r.height, 100);
}

}  // namespace
}  // namespace tolvik
