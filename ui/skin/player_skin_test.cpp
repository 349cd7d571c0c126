/*
 * Tests the shipped player skin, read from the source tree, against a 240 x 320 ImageSurface. The
 * checks cover picture sizes, the view port, and the placement, overlap and pushed looks of the
 * control buttons and the wall key. They also confirm that drawing writes into the window. Further
 * tests check the skin report for the shipped file and the warnings produced for a text built to
 * break the grammar's rules.
 */
#include "ui/skin/player_skin.h"

#include <gtest/gtest.h>

#include "platform/text_converter.h"
#include "platform/window_surface.h"
#include "ui/skin/skin_report.h"

namespace tolvik {
namespace {

std::u16string DefaultSkinInSource() {
  return Utf8ToWide(std::string(TOLVIK_SOURCE_DIR) + "/skin/RuvuzedudEdiz.pds");
}

// Right and bottom edges are exclusive, so rectangles that only touch do not overlap.
bool Overlap(const SkinButton& a, const SkinButton& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// The shipped skin: loads, fits the window's fixed geometry and every control
// button has a pushed look of its own.
TEST(DefaultSkin, LoadsAndFitsTheScreen) {
  ImageSurface window(240, 320);
  PlayerSkin skin;
  skin.AttachWindow(&window);
  std::u16string path = DefaultSkinInSource();
  skin.Load(path);
  ASSERT_EQ(skin.Background().Width(), 240);
  ASSERT_EQ(skin.Background().Height(), 320);
  ASSERT_EQ(skin.Buttons().Width(), 240);
  ASSERT_EQ(skin.Buttons().Height(), 320);
  ASSERT_FALSE(skin.CacheBack().IsEmpty());

  const SkinButton& view = skin.ViewPort();
  EXPECT_EQ(view.left, 0);
  EXPECT_EQ(view.top, 54);
  EXPECT_EQ(view.width, 240);
  EXPECT_EQ(view.height, 196);

  std::vector<PlayerButtonId> controls;
  for (const PtzButton& ptz : kPtzButtons) controls.push_back(ptz.id);
  controls.push_back(PlayerButtonId::kControlPhoto);
  // Covers the ten PTZ buttons and the photo button; with j > i each pair is checked for overlap
  // exactly once.
  for (size_t i = 0; i < controls.size(); ++i) {
    const SkinButton& b = skin.Button(controls[i]);
    const auto name = std::string(kPlayerButtonNames[static_cast<int>(controls[i])]);
    EXPECT_GE(b.width, 16) << name;
    EXPECT_GE(b.height, 16) << name;
    EXPECT_GE(b.top, 260) << name;  // inside the control area
    EXPECT_LE(b.top + b.height, 320) << name;
    EXPECT_GE(b.left, 0) << name;
    EXPECT_LE(b.left + b.width, 240) << name;
    for (size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(Overlap(b, skin.Button(controls[j])))
          << name << " and " << kPlayerButtonNames[static_cast<int>(controls[j])];
    }
    // The centre is a hit and looks different pushed.
    const int cx = b.left + b.width / 2, cy = b.top + b.height / 2;
    EXPECT_TRUE(skin.HitTest(cx, cy, b)) << name;
    int differing = 0;
    for (int y = b.top; y < b.top + b.height; ++y) {
      for (int x = b.left; x < b.left + b.width; ++x) {
        differing += skin.Background().At(x, y) !=
                     skin.Buttons().At(b.pushedLeft + x - b.left, b.pushedTop + y - b.top);
      }
    }
    // More than half of the pixels must differ between Background and the same-sized area of
    // Buttons at PushedLeft, PushedTop. A 20 x 20 button, for example, needs more than 200.
    EXPECT_GT(differing, b.width * b.height / 2) << name;
  }
  // The key back to the wall sits in the top bar left of the quit zone, and
  // its look differs from the empty place under it.
  const SkinButton& wall = skin.WallButton();
  ASSERT_TRUE(skin.HasWallButton());
  EXPECT_GE(wall.top, 0);
  EXPECT_LE(wall.top + wall.height, 24);
  EXPECT_GE(wall.left, 70) << "clear of the word mark";
  EXPECT_LE(wall.left + wall.width, 212) << "clear of the quit zone";
  // Seven pixels in from the key's left edge, at mid height, the empty place in Background must
  // differ from the key's look in Buttons.
  EXPECT_NE(skin.Background().At(wall.left + 7, wall.top + wall.height / 2),
            skin.Buttons().At(wall.pushedLeft + 7, wall.pushedTop + wall.height / 2));
  // Outside the buttons the two pictures agree, so a pushed copy fits in.
  std::vector<const SkinButton*> all{&wall};
  for (PlayerButtonId id : controls) all.push_back(&skin.Button(id));
  // Pixels outside the eleven control buttons and the wall key must match in both pictures; the
  // six other player buttons are not exempt.
  int strays = 0;
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 240; ++x) {
      bool inButton = false;
      for (const SkinButton* b : all) {
        inButton |=
            x >= b->left && x < b->left + b->width && y >= b->top && y < b->top + b->height;
      }
      if (!inButton) strays += skin.Background().At(x, y) != skin.Buttons().At(x, y);
    }
  }
  EXPECT_EQ(strays, 0);

  // Drawn: the video area starts black, the pushed photo button shows its look.
  skin.DrawBackground();
  skin.DrawViewPortPicture();
  // Point (120, 60) lies inside the view port (top 54, height 196) and must be black after
  // DrawViewPortPicture.
  EXPECT_EQ(window.Image().At(120, 60), 0);
  SkinButton& photo = skin.Button(PlayerButtonId::kControlPhoto);
  skin.DrawPushed(photo);
  EXPECT_EQ(window.Image().At(photo.left + 3, photo.top + 3),
            skin.Buttons().At(photo.left + 3, photo.top + 3));
}

TEST(DefaultSkin, CheckReportHasNoWarnings) {
  const SkinReport report = CheckSkinFile(DefaultSkinInSource());
  EXPECT_TRUE(report.readable);
  EXPECT_TRUE(report.warnings.empty()) << (report.warnings.empty() ? "" : report.warnings[0]);
  EXPECT_NE(report.json.find("\"controlCode\": 11"), std::string::npos);
}

// The text puts PushedLeft before Left and leaves ControlPhotoBtn without brackets or a following
// empty line. It also omits ControltopButton, names a mixed-case picture with no Buttons entry,
// and points to a folder that does not exist. Each of these must show up in a warning.
TEST(SkinReport, WarnsAboutTheGrammarsTraps) {
  const std::string text =
      "[PocketPC]\r\n\r\n[ControlleftButton]\r\nPushedLeft=40\r\nLeft=10\r\nTop=270\r\n"
      "Width=20\r\nHeight=20\r\n\r\n[Files]\r\nBackground=back.Gif\r\n\r\nControlPhotoBtn\r\n"
      "Left=1";
  const SkinReport report = CheckSkinText(text, u"/nonexistent/");
  auto has = [&](const std::string& part) {
    for (const auto& w : report.warnings) {
      if (w.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("\"PushedLeft=\" comes before \"Left=\""));
  EXPECT_TRUE(has("\"ControlPhotoBtn\" has no empty line after it"));
  EXPECT_TRUE(has("\"ControltopButton\" not found"));
  EXPECT_TRUE(has("mixed case"));
  EXPECT_TRUE(has("no \"Buttons=\""));
  EXPECT_TRUE(has("could not be loaded"));
  // A junk text must give at least one warning, and a missing file must be reported as unreadable.
  EXPECT_TRUE(CheckSkinText("junk", u"/").warnings.size() >= 1);
  EXPECT_FALSE(CheckSkinFile(u"/nonexistent/a.pds").readable);
}

}  // namespace
}  // namespace tolvik
