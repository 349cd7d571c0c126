/*
 * Tests the skin-text grammar and SkinFile loading and drawing. The SkinText tests pin down how
 * ParseSkinButton and ParseSkinNumber read a block: keys found as substrings, values ended only by
 * CR LF, blocks ended by an empty line and numbers clamped to 32 bits. The SkinFolder fixture
 * writes single-colour GIF pictures and a skin text into a temporary folder; its tests load them
 * into a PlayerSkin or SkinFile drawing on an ImageSurface and check pixels after each drawing
 * call. The rest cover the default-skin fallback, hit-test edges, junk texts and the path helpers.
 */
#include "ui/skin/skin_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/app_folder.h"
#include "platform/text_converter.h"
#include "platform/window_surface.h"
#include "ui/skin/gif_test_support.h"
#include "ui/skin/player_skin.h"
#include "ui/skin/skin_text.h"

namespace tolvik {
namespace {

namespace fs = std::filesystem;
using test::GifBuilder;
using test::GifColour;

// Joins lines with CR LF, each line ended.
std::string Lines(std::initializer_list<std::string_view> lines) {
  // Every line, the last included, ends with CR LF, which values need in order to be read.
  std::string out;
  for (auto line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// A parsed block without values: everything 0, the step sign -1.
SkinButton Unset() {
  // BigStep 0 is not positive, so the parser gives step sign -1 even for an empty block.
  SkinButton b;
  b.stepSign = -1;
  return b;
}

SkinButton Parse(const std::string& text, std::string_view name) {
  SkinButton button;
  // The marker is searched afresh for each text.
  ParseSkinButton(text, FindSkinMarker(text), name, button);
  return button;
}

TEST(SkinText, GrammarQuirks) {
  // Blocks before [PocketPC] are never read, and [Tail] has no empty line after it.
  const std::string text = Lines({
      "[Head]",
      "PlayButton",
      "Left=99",
      "",
      "[PocketPC]",
      "",
      "[PlayButton]",
      "PushedLeft=40",
      "Left=10",
      "Top=5",
      "PushedTop=7",
      "Width=30",
      "Height=31",
      "BigStep=-3",
      "Font=Tahoma",
      "ScrollText=2",
      "",
      "[StopButton]",
      "Top=1",
      "Left=2",
      "PushedLeft=3",
      "PushedTop=4",
      "",
      "[Time]",
      "Width=  -12xyz",
      "Height=+7",
      "PointSize=",
      "FontRed=abc",
      "FontBlue=99999999999",
      "BackRed=-99999999999",
      "",
      "[Tail]",
      "Left=77",
  });
  // "Left=" found inside "PushedLeft=" (which comes first): both 40; "Top=" first: right values.
  const SkinButton play = Parse(text, "PlayButton");
  EXPECT_EQ(play.left, 40);
  EXPECT_EQ(play.pushedLeft, 40);
  EXPECT_EQ(play.top, 5);
  EXPECT_EQ(play.pushedTop, 7);
  EXPECT_EQ(play.width, 30);
  EXPECT_EQ(play.height, 31);
  // Height 31 exceeds width 30.
  EXPECT_EQ(play.isVertical, 1);
  EXPECT_EQ(play.bigStep, -3);
  // BigStep -3 is not positive.
  EXPECT_EQ(play.stepSign, -1);
  EXPECT_EQ(play.fontName, u"Tahoma");
  // ScrollText=2 reads back as 1.
  EXPECT_EQ(play.scrollText, 1);

  const SkinButton stop = Parse(text, "StopButton");
  // Here Left= and Top= come before their Pushed forms, so each key finds its own line.
  EXPECT_EQ(stop.top, 1);
  EXPECT_EQ(stop.left, 2);
  EXPECT_EQ(stop.pushedLeft, 3);
  EXPECT_EQ(stop.pushedTop, 4);
  EXPECT_EQ(stop.stepSign, -1);  // BigStep missing: 0

  const SkinButton time = Parse(text, "Time");
  // Leading spaces are skipped and the digits stop at the first other character.
  EXPECT_EQ(time.width, -12);
  EXPECT_EQ(time.height, 7);
  // Height 7 exceeds width -12.
  EXPECT_EQ(time.isVertical, 1);
  // An empty value and one without digits both give 0.
  EXPECT_EQ(time.pointSize, 0);
  EXPECT_EQ(time.fontRed, 0);
  // Numbers past the 32-bit range are clamped to its ends.
  EXPECT_EQ(time.fontBlue, 2147483647);
  EXPECT_EQ(time.backRed, -2147483647 - 1);
  // Keys of the next block are outside this one.
  EXPECT_EQ(time.left, 0);

  // The last block has no empty line after it: no values at all.
  EXPECT_EQ(Parse(text, "Tail"), Unset());
  // Not found at all, and text before the marker is never read.
  EXPECT_EQ(Parse(text, "Head"), Unset());
  // A missing block gives the same step sign -1 as an empty one.
  EXPECT_EQ(Parse(text, "MediaView").stepSign, -1);
  // Without the marker nothing is found.
  std::string noMarker = text;
  // With the marker renamed, no block can be reached.
  noMarker.replace(noMarker.find("[PocketPC]"), 10, "[Pocket]");
  EXPECT_EQ(Parse(noMarker, "PlayButton").left, 0);
}

TEST(SkinText, ValuesNeedCrLfAndAreCut) {
  // A lone LF does not end a value, 150 ones clamp to the largest int, and the font name goes
  // through the ANSI code page and back.
  std::string text = "[PocketPC]\r\nA\r\nLeft=12\nTop=3\r\nWidth=" + std::string(150, '1') +
                     "\r\nFont=" + WideToAnsi(u"宋体") + "\r\n\r\n";
  const SkinButton a = Parse(text, "A");
  EXPECT_EQ(a.left, 12);  // runs to the next CR LF: "12\nTop=3" reads 12
  EXPECT_EQ(a.width, 2147483647);
  EXPECT_EQ(a.fontName, u"宋体");
  // Top= is still found inside the Left line, since keys are searched as substrings.
  EXPECT_EQ(a.top, 3);
  // A value whose line never ends with CR LF is no value.
  EXPECT_EQ(Parse("[PocketPC]\r\nB\r\n\r\nLeft=5", "B").left, 0);
  // Spaces and tabs before the number are skipped.
  EXPECT_EQ(ParseSkinNumber(" \t42"), 42);
  // A sign without digits gives 0, and an exponent is not read.
  EXPECT_EQ(ParseSkinNumber("-"), 0);
  EXPECT_EQ(ParseSkinNumber("1e5"), 1);
}

// A temporary skin folder with small GIF pictures.
class SkinFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test name make the folder unique per run and test; it is removed
    // first in case an earlier run left it behind.
    dir_ = fs::temp_directory_path() /
           ("look_skin_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Index 1 (red) fills back.gif, 2 (green) push.gif and 3 (blue) cache.gif.
    const std::vector<GifColour> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    WriteGif("back.gif", 40, 30, 1, colours);
    WriteGif("push.gif", 40, 30, 2, colours);
    WriteGif("cache.gif", 10, 6, 3, colours);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteGif(const std::string& name, int w, int h, uint8_t index,
                const std::vector<GifColour>& colours) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, index);
    WriteFile(name, GifBuilder(w, h).GlobalTable(colours).Image(w, h, pixels, 2).Trailer().Bytes());
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps the bytes unchanged.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Wide paths are built from the UTF-8 name, which FileSystemPath turns back into.
  std::u16string Path(const std::string& name) const { return Utf8ToWide((dir_ / name).string()); }

  static std::string SkinText(const std::string& background) {
    // Only the Background name varies; the closing empty line ends the [Files] block so its values
    // can be read.
    return Lines({"[PocketPC]",
                  "",
                  "[ControlleftButton]",
                  "Left=4",
                  "Top=5",
                  "Width=6",
                  "Height=4",
                  "PushedLeft=20",
                  "PushedTop=10",
                  "",
                  "[PlayButton]",
                  "Left=30",
                  "Top=20",
                  "Width=5",
                  "Height=5",
                  "PushedLeft=30",
                  "PushedTop=20",
                  "",
                  "[ViewPort]",
                  "Left=10",
                  "Top=10",
                  "Width=6",
                  "Height=2",
                  "",
                  "[Files]",
                  "Background=" + background,
                  "Buttons=push.gif",
                  "CacheBack=cache.gif",
                  ""});
  }

  fs::path dir_;
};

// RGB565 forms of the red, green and blue table entries.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F;

TEST_F(SkinFolder, LoadsGifPicturesAndDraws) {
  WriteText("a.pds", SkinText("back.gif"));
  // The window is larger than the 40 x 30 background, so the pixels it does not cover stay 0.
  ImageSurface window(60, 40);
  PlayerSkin skin;
  skin.AttachWindow(&window);
  std::u16string path = Path("a.pds");
  skin.Load(path);
  ASSERT_EQ(skin.Background().Width(), 40);
  ASSERT_EQ(skin.Buttons().Height(), 30);
  ASSERT_EQ(skin.CacheBack().Width(), 10);
  EXPECT_EQ(skin.BackgroundPath(), Path("back.gif"));
  SkinButton& left = skin.Button(PlayerButtonId::kControlLeft);
  EXPECT_EQ(left.left, 4);
  EXPECT_EQ(left.pushedTop, 10);

  skin.DrawBackground();
  EXPECT_EQ(window.Image().At(0, 0), kRed);
  EXPECT_EQ(window.Image().At(39, 29), kRed);
  EXPECT_EQ(window.Image().At(40, 30), 0);  // only the picture's own size

  // The 6 x 4 pushed look, cut at (20, 10) from the all-green Buttons picture, covers window
  // pixels (4, 5) to (9, 8).
  skin.DrawPushed(left);
  EXPECT_EQ(left.isPushed, 1);
  EXPECT_EQ(window.Image().At(4, 5), kGreen);
  EXPECT_EQ(window.Image().At(9, 8), kGreen);
  EXPECT_EQ(window.Image().At(10, 8), kRed);
  skin.DrawNormal(left);
  EXPECT_EQ(left.isPushed, 0);
  // Normal drawing copies the red background back over the same rectangle.
  EXPECT_EQ(window.Image().At(4, 5), kRed);

  // CacheBack 10 x 6 centred in a 6 x 2 view port at (10, 10): offsets -2, -2.
  skin.DrawViewPortPicture();
  EXPECT_EQ(window.Image().At(8, 8), kBlue);
  EXPECT_EQ(window.Image().At(17, 13), kBlue);
  EXPECT_EQ(window.Image().At(18, 13), kRed);
  EXPECT_EQ(window.Image().At(7, 8), kRed);

  // RedrawPushed draws the play button only while it is marked pushed.
  window.Image().Fill(0);
  skin.RedrawPushed();
  EXPECT_EQ(window.Image().At(31, 21), 0);
  skin.Button(PlayerButtonId::kPlay).isPushed = 1;
  skin.RedrawPushed();
  EXPECT_EQ(window.Image().At(31, 21), kGreen);
  EXPECT_EQ(skin.Button(PlayerButtonId::kPlay).isPushed, 1);
}

TEST_F(SkinFolder, ImageKindFollowsTheBackgroundName) {
  // ".Gif" is not taken for GIF: all three are read as bitmap files and fail.
  fs::copy_file(dir_ / "back.gif", dir_ / "back.Gif");
  WriteText("b.pds", SkinText("back.Gif"));
  ImageSurface window(60, 40);
  PlayerSkin skin;
  skin.AttachWindow(&window);
  std::u16string path = Path("b.pds");
  skin.Load(path);
  EXPECT_TRUE(skin.Background().IsEmpty());
  EXPECT_TRUE(skin.Buttons().IsEmpty());
  EXPECT_TRUE(skin.CacheBack().IsEmpty());
  // Parsing the text does not depend on the pictures.
  EXPECT_EQ(skin.Button(PlayerButtonId::kControlLeft).left, 4);
  EXPECT_TRUE(SkinFile::IsGifPath(u"x/BACK.GIF"));
  EXPECT_FALSE(SkinFile::IsGifPath(u"x/back.gIf"));
}

// Without AttachWindow the GIF conversion yields nothing, while parsing the text still works.
TEST_F(SkinFolder, GifPicturesNeedAnAttachedWindow) {
  WriteText("c.pds", SkinText("back.gif"));
  PlayerSkin skin;
  std::u16string path = Path("c.pds");
  skin.Load(path);
  EXPECT_TRUE(skin.Background().IsEmpty());
  EXPECT_EQ(skin.ViewPort().left, 10);
}

TEST_F(SkinFolder, MissingFileLeavesTheSkinEmptyAndDrawingHarmless) {
  ImageSurface window(60, 40);
  PlayerSkin skin;
  skin.AttachWindow(&window);
  std::u16string path = Path("none.pds");
  // none.pds cannot be read, so every button stays default and every drawing call finds empty
  // pictures and draws nothing.
  skin.Load(path);
  EXPECT_EQ(path, Path("none.pds"));
  for (int i = 0; i < kPlayerButtonCount; ++i) {
    EXPECT_EQ(skin.Button(static_cast<PlayerButtonId>(i)), SkinButton{});
  }
  skin.DrawBackground();
  skin.DrawViewPortPicture();
  skin.DrawPushed(skin.Button(PlayerButtonId::kControlPhoto));
  skin.DrawNormal(skin.Button(PlayerButtonId::kControlPhoto));
  EXPECT_EQ(window.Image().At(0, 0), 0);
  // A zero-size button can never be hit, since the test is strict.
  EXPECT_FALSE(skin.HitTest(0, 0, skin.Button(PlayerButtonId::kControlAdd)));
}

TEST_F(SkinFolder, BaseSkinFallsBackToTheProgramDirectory) {
  const std::string before = GetAppFolder();
  // Points the program directory at the temporary folder; it is restored right after Load, before
  // the checks run.
  SetAppFolder(dir_.string());
  fs::create_directories(dir_ / "Skin");
  // The default skin names its pictures relative to the Skin folder, hence the ../ prefix.
  WriteText("Skin/VaroSkin.pds",
            Lines({"[PocketPC]", "VodButton", "Left=3", "", "[AboutButton]", "Left=1", "Top=2",
                   "Width=9", "Height=9", "PushedLeft=20", "PushedTop=0", "", "[Files]",
                   "Background=../back.gif", "Buttons=../push.gif", ""}));
  ImageSurface window(60, 40);
  SkinFile skin;
  skin.AttachWindow(&window);
  std::u16string path = Path("missing.pds");
  skin.Load(path);
  SetAppFolder(before);
  // Load rewrote the path to the default skin it fell back to.
  EXPECT_EQ(path, Utf8ToWide(dir_.string()) + u"/Skin/VaroSkin.pds");
  EXPECT_EQ(skin.MenuButton(MenuButtonId::kVod).left, 3);
  EXPECT_EQ(skin.MenuButton(MenuButtonId::kVod).isPushed, 1);
  EXPECT_EQ(skin.Background().Width(), 40);

  // Menu drawing: all normal, then the selected one pushed.
  SkinButton& about = skin.MenuButton(MenuButtonId::kAbout);
  // About sits at (1, 2), 9 x 9, and its pushed look comes from the green Buttons picture, so (2,
  // 3) turns green.
  skin.DrawMenuButtons(&about);
  EXPECT_EQ(window.Image().At(2, 3), kGreen);
  EXPECT_EQ(about.isPushed, 1);
  SkinButton stranger = about;
  // A copy with equal values is not the member itself, so no button is drawn pushed and About is
  // restored to red.
  skin.DrawMenuButtons(&stranger);
  EXPECT_EQ(window.Image().At(2, 3), kRed);
  EXPECT_EQ(about.isPushed, 0);
  // RedrawPushed: the first pushed one in drawing order (About before Vod).
  about.isPushed = 1;
  skin.RedrawPushed();
  EXPECT_EQ(window.Image().At(2, 3), kGreen);
}

TEST(SkinFile, HitTestIsStrictOnEveryEdge) {
  SkinFile skin;
  SkinButton b;
  b.left = 10;
  b.top = 20;
  b.width = 5;
  b.height = 4;
  struct Case {
    int x, y;
    bool hit;
  } cases[] = {{10, 22, false}, {11, 22, true}, {14, 22, true}, {15, 22, false},
               {12, 20, false}, {12, 21, true}, {12, 23, true}, {12, 24, false}};
  // Each edge of the 10..15 by 20..24 rectangle is excluded, while the points just inside are
  // hits.
  for (const Case& c : cases) EXPECT_EQ(skin.HitTest(c.x, c.y, b), c.hit) << c.x << "," << c.y;
  // left + width would overflow int; compared in 64 bits, x = 2147483647 lies inside and -5 does
  // not.
  b.left = 2147483647 - 2;
  b.width = 2147483647;
  EXPECT_FALSE(skin.HitTest(-5, 22, b));
  EXPECT_TRUE(skin.HitTest(2147483647, 22, b));
}

TEST(SkinFile, JunkSkinTextsGiveEmptyButtons) {
  std::string junk;
  // Deterministic pseudo-random bytes.
  for (int i = 0; i < 5000; ++i) junk.push_back(static_cast<char>((i * 131 + 7) % 256));
  // Empty, marker-less, marker-only and junk texts, and a ViewPort at the int limits with a
  // Background name too long to keep.
  const std::string texts[] = {
      "",
      "no marker at all\r\nPlayButton\r\nLeft=5\r\n\r\n",
      "[PocketPC]",
      "[PocketPC]\r\n\r\n\r\n",
      junk,
      "[PocketPC]" + junk + "\r\n\r\n",
      "[PocketPC]\r\nViewPort\r\nLeft=-2147483648\r\nWidth=-2147483648\r\nTop=2147483647\r\n"
      "Height=2147483647\r\n\r\nFiles\r\nBackground=" +
          std::string(300, 'a') + ".gif\r\n\r\n",
  };
  for (const std::string& text : texts) {
    ImageSurface window(24, 32);
    PlayerSkin skin;
    skin.AttachWindow(&window);
    // No pictures can be found under /nonexistent/, so every drawing call below must do nothing.
    skin.LoadText(text, u"/nonexistent/");
    skin.DrawBackground();
    skin.DrawViewPortPicture();
    skin.RedrawPushed();
    for (int i = 0; i < kPlayerButtonCount; ++i) {
      skin.DrawPushed(skin.Button(static_cast<PlayerButtonId>(i)));
      skin.DrawNormal(skin.Button(static_cast<PlayerButtonId>(i)));
    }
    // Each text leaves neither a Background picture nor its path.
    EXPECT_TRUE(skin.Background().IsEmpty());
    EXPECT_TRUE(skin.BackgroundPath().empty());
  }
}

TEST(SkinFile, DirectoryOfAcceptsBothSeparators) {
  EXPECT_EQ(SkinFile::DirectoryOf(u"/a/b/skin.pds"), u"/a/b/");
  // Backslash paths keep their separator too.
  EXPECT_EQ(SkinFile::DirectoryOf(u"C:\\a\\skin.pds"), u"C:\\a\\");
  // A bare name has no directory.
  EXPECT_EQ(SkinFile::DirectoryOf(u"skin.pds"), u"");
  // FileSystemPath turns each backslash into a slash.
  EXPECT_EQ(SkinFile::FileSystemPath(u"/a/img\\b.gif"), "/a/img/b.gif");
}

}  // namespace
}  // namespace tolvik
