#include "media/video_presenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "media/annexb.h"
#include "media/decode_stage.h"
#include "media/rgb565_scaler.h"
#include "media/test_clip.h"
#include "media/yuv_rows.h"
#include "platform/window_backing.h"

namespace tolvik {
namespace {

using testing::HaveFfmpeg;
using testing::MakeClip;
using testing::ReadFileBytes;
using testing::TempFolder;

// A clip decoded once up front, with every picture converted whole, so that
// what the presenter draws can be compared with "convert, then scale".
class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
    const std::string clip = folder_.Path() + "/clip.h264";
    ASSERT_TRUE(MakeClip(clip, 352, 288, 3));
    bytes_ = ReadFileBytes(clip);
    CVideoDecoder reference;
    for (const AccessUnitSpan& span : SplitAccessUnits(bytes_.data(), bytes_.size())) {
      units_.emplace_back(bytes_.begin() + span.offset, bytes_.begin() + span.offset + span.length);
      Rgb565Image picture;
      ASSERT_EQ(
          reference.Decode(units_.back().data(), &picture, static_cast<int>(units_.back().size())),
          1);
      pictures_.push_back(picture);
    }
    ASSERT_EQ(units_.size(), 3u);
  }

  // The stream's decode stage hands the presenter each decoded frame.
  void Present(DecodeStage& stage, size_t index) {
    stage.PresentFrame(units_[index].data(), static_cast<int>(units_[index].size()),
                       static_cast<uint32_t>(index * 40));
  }

  std::vector<uint16_t> Scaled(size_t index, int width, int height, bool rotate) {
    std::vector<uint16_t> out(static_cast<size_t>(width) * height);
    const Rgb565Image& picture = pictures_[index];
    if (rotate) {
      RotateScaleRgb565(picture.Data(), picture.Width(), picture.Height(), out.data(), width,
                        height);
    } else {
      ScaleRgb565(picture.Data(), picture.Width(), picture.Height(), out.data(), width, height);
    }
    return out;
  }

  static std::vector<uint16_t> Region(const Rgb565Image& image, int x, int y, int width,
                                      int height) {
    std::vector<uint16_t> out;
    for (int row = y; row < y + height; ++row) {
      out.insert(out.end(), image.Row(row) + x, image.Row(row) + x + width);
    }
    return out;
  }

  std::string FrameBufferFile(int width, int height) {
    const std::string path = folder_.Path() + "/fb";
    std::ofstream(path, std::ios::binary)
        << std::string(static_cast<size_t>(width) * height * 2, '\0');
    return path;
  }

  TempFolder folder_;
  std::vector<uint8_t> bytes_;
  std::vector<std::vector<uint8_t>> units_;
  std::vector<Rgb565Image> pictures_;
};

TEST_F(PresenterTest, WindowedPictureIsConvertThenScaleAtTheLayoutsPosition) {
  ImageSurface surface(240, 320);
  FixedScreenMetrics screen(240, 320);
  VideoPresenter presenter(&surface, screen);
  DecodeStage stage(presenter);
  presenter.SetLayoutMode(1);
  Present(stage, 0);
  EXPECT_EQ(Region(surface.Image(), 0, 17, 240, 192), Scaled(0, 240, 192, false));
  EXPECT_EQ(surface.Image().At(0, 16), 0);
  EXPECT_EQ(surface.Image().At(0, 17 + 192), 0);

  presenter.SetLayoutMode(3);
  Present(stage, 1);
  EXPECT_EQ(Region(surface.Image(), 0, 56, 240, 192), Scaled(1, 240, 192, false));

  surface.Image().Fill(0);
  presenter.SetLayoutMode(0);  // decoded, not drawn
  Present(stage, 2);
  EXPECT_EQ(surface.Image().Data()[240 * 100], 0);
  EXPECT_EQ(presenter.PictureWidth(), 352);
}

// A frame that brings no picture (here a lone access unit delimiter; with
// B-frames every frame the decoder holds back) draws nothing, windowed or full
// screen: what is on screen stays.
TEST_F(PresenterTest, FrameWithoutPictureDrawsNothing) {
  const std::vector<uint8_t> delimiter = {0, 0, 0, 1, 0x09, 0xf0};
  for (const int fullScreen : {0, 1}) {
    ImageSurface surface(240, 320);
    FixedScreenMetrics screen(240, 320);
    VideoPresenter presenter(&surface, screen);
    DecodeStage stage(presenter);
    presenter.SetFullScreen(fullScreen != 0);
    Present(stage, 0);
    surface.Image().Fill(0x1234);
    stage.PresentFrame(delimiter.data(), static_cast<int>(delimiter.size()), 0);
    EXPECT_EQ(surface.Image().At(120, 100), 0x1234) << "full screen " << fullScreen;
    EXPECT_EQ(surface.Image().At(0, 17), 0x1234) << "full screen " << fullScreen;
    Present(stage, 1);  // the decoder stayed open: the next frame draws
    EXPECT_NE(surface.Image().At(120, 100), 0x1234) << "full screen " << fullScreen;
  }
}

TEST_F(PresenterTest, SnapshotWaitsForAWindowedFrameAndUsesTheWholePicture) {
  ImageSurface surface(240, 320);
  FixedScreenMetrics screen(240, 320);
  VideoPresenter presenter(&surface, screen);
  DecodeStage stage(presenter);
  std::vector<Rgb565Image> taken;
  presenter.SetSnapshotWriter([&](const uint16_t* picture, int width, int height) {
    Rgb565Image copy(width, height);
    std::memcpy(copy.Data(), picture, static_cast<size_t>(width) * height * 2);
    taken.push_back(copy);
  });
  presenter.RequestSnapshot();
  presenter.SetFullScreen(true);
  Present(stage, 0);
  EXPECT_TRUE(taken.empty());
  EXPECT_TRUE(presenter.SnapshotRequested());
  presenter.SetFullScreen(false);
  Present(stage, 1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_FALSE(presenter.SnapshotRequested());
  EXPECT_EQ(taken[0].Width(), 352);
  EXPECT_EQ(taken[0].Height(), 288);
  EXPECT_EQ(std::memcmp(taken[0].Data(), pictures_[1].Data(), 352 * 288 * 2), 0);
  Present(stage, 2);
  EXPECT_EQ(taken.size(), 1u);  // one request, one file
}

TEST_F(PresenterTest, UprightScreenWithFrameBufferBypassesTheWindow) {
  const std::string fbPath = FrameBufferFile(320, 480);
  ImageSurface surface(320, 480);
  FixedScreenMetrics screen(320, 480);
  VideoPresenter presenter(&surface, screen);
  DecodeStage stage(presenter);
  ASSERT_EQ(presenter.OpenFrameBuffer(nullptr, fbPath), 1);
  presenter.SetFullScreen(true);
  Present(stage, 0);  // the decoder's open passes the flag on
  const std::vector<uint16_t> expected = Scaled(0, 320, 480, true);
  const std::vector<uint8_t> fb = ReadFileBytes(fbPath);
  ASSERT_EQ(fb.size(), expected.size() * 2);
  EXPECT_EQ(std::memcmp(fb.data(), expected.data(), fb.size()), 0);
  EXPECT_EQ(surface.Image().At(160, 240), 0);
}

TEST_F(PresenterTest, FullScreenRulesPerScreen) {
  struct Case {
    int width, height;
    bool rotate;
    int builtWidth, builtHeight;
  } cases[] = {{480, 320, false, 480, 320},
               {240, 320, true, 240, 320},
               {480, 640, true, 240, 320},
               {240, 400, true, 240, 400},
               {480, 800, true, 240, 400}};
  for (const Case& c : cases) {
    // A frame buffer of the screen's size is present but never used on these screens.
    const std::string fbPath = FrameBufferFile(c.width, c.height);
    ImageSurface surface(c.width, c.height);
    FixedScreenMetrics screen(c.width, c.height);
    VideoPresenter presenter(&surface, screen);
    DecodeStage stage(presenter);
    presenter.OpenFrameBuffer(nullptr, fbPath);
    presenter.SetFullScreen(true);
    Present(stage, 0);
    const std::vector<uint16_t> built = Scaled(0, c.builtWidth, c.builtHeight, c.rotate);
    const int factor = c.width / c.builtWidth;
    bool same = true;
    for (int y = 0; y < c.height && same; ++y) {
      for (int x = 0; x < c.width && same; ++x) {
        same = surface.Image().At(x, y) == built[(y / factor) * c.builtWidth + x / factor];
      }
    }
    EXPECT_TRUE(same) << c.width << "x" << c.height;
    const std::vector<uint8_t> fb = ReadFileBytes(fbPath);
    EXPECT_EQ(fb, std::vector<uint8_t>(fb.size(), 0)) << c.width << "x" << c.height;
  }
}

TEST_F(PresenterTest, MagnifiedWindowGetsTheVideoBuiltAtDevicePixels) {
  // Zoom 2: the 240 x 192 picture as before, and 480 x 384 built straight from
  // the decoded picture at twice the video area's place.
  ImageSurface surface(240, 320);
  ImageSurface detail(480, 640);
  FixedScreenMetrics screen(240, 320);
  VideoPresenter presenter(&surface, screen);
  DecodeStage stage(presenter);
  presenter.SetDetailSurface(&detail, 2);
  Present(stage, 0);
  const std::vector<uint16_t> small = Scaled(0, 240, 192, false);
  const std::vector<uint16_t> large = Scaled(0, 480, 384, false);
  bool sameSmall = true, sameLarge = true;
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < 240; ++x) sameSmall &= surface.Image().At(x, 17 + y) == small[y * 240 + x];
  }
  for (int y = 0; y < 384; ++y) {
    for (int x = 0; x < 480; ++x) sameLarge &= detail.Image().At(x, 34 + y) == large[y * 480 + x];
  }
  EXPECT_TRUE(sameSmall);
  EXPECT_TRUE(sameLarge);
  // Zoom 1 draws no detail.
  ImageSurface untouched(480, 640);
  presenter.SetDetailSurface(&untouched, 1);
  Present(stage, 1);
  EXPECT_EQ(untouched.Image().At(100, 100), 0);
}

TEST_F(PresenterTest, DesktopMonitorKeepsAspectBetweenBlackBands) {
  // 352 x 288 on a 480 x 320 monitor: 391 x 320 at x 44, unturned.
  ImageSurface surface(480, 320);
  surface.FillRect(Rect{0, 0, 480, 320}, 0x1234);
  FixedScreenMetrics screen(480, 320);
  VideoPresenter presenter(&surface, screen);
  DecodeStage stage(presenter);
  presenter.SetDesktopScreen(true);
  presenter.SetFullScreen(true);
  Present(stage, 0);
  const std::vector<uint16_t> built = Scaled(0, 391, 320, false);
  bool same = true;
  for (int y = 0; y < 320 && same; ++y) {
    for (int x = 0; x < 391 && same; ++x) same = surface.Image().At(44 + x, y) == built[y * 391 + x];
  }
  EXPECT_TRUE(same);
  for (int y : {0, 160, 319}) {
    EXPECT_EQ(surface.Image().At(0, y), 0);
    EXPECT_EQ(surface.Image().At(43, y), 0);
    EXPECT_EQ(surface.Image().At(435, y), 0);
    EXPECT_EQ(surface.Image().At(479, y), 0);
  }
  // The bands are painted once, not with every picture.
  surface.FillRect(Rect{0, 0, 44, 320}, 0x1234);
  Present(stage, 1);
  EXPECT_EQ(surface.Image().At(0, 100), 0x1234);
  // Leaving and entering full screen paints them again.
  presenter.SetFullScreen(false);
  presenter.SetFullScreen(true);
  Present(stage, 2);
  EXPECT_EQ(surface.Image().At(0, 100), 0);
}

// A window's backing picture takes the full-screen picture as its decoded
// source: what it shows is what the picture built whole gives, unturned at
// the picture's own size, stretched and shrunk, and it stays that picture
// while the decoder goes on (the decoder's buffers are referenced, not
// reused).
TEST_F(PresenterTest, FullScreenSourceShowsThePictureBuiltWhole) {
  struct Screen {
    int width, height;
  } screens[] = {{352, 288}, {480, 320}, {800, 600}, {300, 200}};
  for (const Screen& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    BackingSurface backing(screen.width, screen.height);
    ImageSurface built(screen.width, screen.height);
    FixedScreenMetrics metrics(screen.width, screen.height);
    VideoPresenter presenter(&backing, metrics);
    VideoPresenter reference(&built, metrics);
    DecodeStage stage(presenter);
    DecodeStage referenceStage(reference);
    for (VideoPresenter* p : {&presenter, &reference}) {
      p->SetDesktopScreen(true);
      p->SetFullScreen(true);
    }
    Present(stage, 0);
    Present(referenceStage, 0);
    const Rect drawn = presenter.LastDrawnRect();
    bool layered = false;
    backing.ReadLayered([&](const Rgb565Image&, const PictureSource* source, const Rect& rect) {
      layered = source != nullptr && rect == drawn;
      if (!layered) return;
      // At the stream's own size the rows also come straight as 32-bit
      // pixels, from an odd row on: the widened RGB565 rows.
      const int width = source->Width(), top = 3, count = 6;
      std::vector<uint16_t> narrow(static_cast<size_t>(width) * count);
      std::vector<uint32_t> wide(narrow.size());
      const bool own = width == 352 && source->Height() == 288 && HasVectorRgb32Rows();
      ASSERT_EQ(source->ReadWideRows(top, count, wide.data(), width), own);
      if (!own) return;
      source->ReadRows(top, count, narrow.data(), width);
      for (size_t i = 0; i < narrow.size(); ++i) ASSERT_EQ(wide[i], WidenRgb565(narrow[i])) << i;
    });
    EXPECT_TRUE(layered);
    // Decoded on without being drawn (the clip twice, so that the decoder
    // lets go of its first pictures): the shown picture is still the first.
    for (size_t unit : {1, 2, 0, 1, 2}) {
      stage.CatchUpFrame(units_[unit].data(), static_cast<int>(units_[unit].size()),
                         static_cast<uint32_t>(unit * 40));
    }
    const auto all = [&screen](const Rgb565Image& image) {
      return Region(image, 0, 0, screen.width, screen.height);
    };
    EXPECT_TRUE(all(backing.Copy()) == all(built.Image()));
    // Read out, the source is gone and the next picture is shown again.
    Present(stage, 0);
    Present(referenceStage, 0);
    EXPECT_TRUE(all(backing.Copy()) == all(built.Image()));
  }
}

// A stream whose pictures stopped: its last picture is drawn again where a
// picture goes now, dimmed, with the painter's text on it (the upright
// picture, turned with it on an upright screen); the next picture draws over
// it, and a new stream has nothing to mark.
TEST_F(PresenterTest, MarkDrawsTheLastPictureDimmedWithItsText) {
  const auto dim = [](std::vector<uint16_t> pixels) {
    for (uint16_t& pixel : pixels) pixel = static_cast<uint16_t>((pixel >> 1) & 0x7BEF);
    return pixels;
  };
  struct Case {
    const char* name;
    int fullScreen;
    int x, y, width, height;  // where the picture goes on the 240 x 320 screen
    bool rotate;
  } cases[] = {{"windowed", 0, 0, 17, 240, 192, false}, {"upright full screen", 1, 0, 0, 240, 320, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSurface surface(240, 320);
    FixedScreenMetrics screen(240, 320);
    VideoPresenter presenter(&surface, screen);
    DecodeStage stage(presenter);
    std::u16string painted;
    int paintedWidth = 0, paintedHeight = 0;
    presenter.SetMarkPainter([&](uint16_t* pixels, int width, int height, const std::u16string& text) {
      painted = text;
      paintedWidth = width;
      paintedHeight = height;
      pixels[0] = 0xFFFF;  // the text's place: the upright picture's top left
    });
    EXPECT_FALSE(presenter.MarkLastPicture(u"No video")) << "no picture yet";
    presenter.SetFullScreen(c.fullScreen != 0);
    Present(stage, 0);
    surface.Image().Fill(0x1234);
    ASSERT_TRUE(presenter.MarkLastPicture(u"No video since 10:00:00"));
    EXPECT_EQ(painted, u"No video since 10:00:00");
    EXPECT_EQ(paintedWidth, c.rotate ? c.height : c.width);
    EXPECT_EQ(paintedHeight, c.rotate ? c.width : c.height);
    std::vector<uint16_t> wanted = dim(Scaled(0, c.width, c.height, c.rotate));
    wanted[c.rotate ? c.width - 1 : 0] = 0xFFFF;
    EXPECT_TRUE(Region(surface.Image(), c.x, c.y, c.width, c.height) == wanted);
    Present(stage, 1);
    EXPECT_TRUE(Region(surface.Image(), c.x, c.y, c.width, c.height) ==
                Scaled(1, c.width, c.height, c.rotate));
    presenter.ResetPictureSize();
    EXPECT_FALSE(presenter.MarkLastPicture(u"No video")) << "a new stream";
  }
}

// A picture label: every new picture is drawn undimmed with the label
// painter's text on it, windowed and full screen, until the label is cleared.
TEST_F(PresenterTest, LabelIsWrittenOnEveryNewPictureUntilCleared) {
  for (const bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    const int x = 0, y = fullScreen ? 0 : 17, width = 240, height = fullScreen ? 320 : 192;
    ImageSurface surface(240, 320);
    FixedScreenMetrics screen(240, 320);
    VideoPresenter presenter(&surface, screen);
    DecodeStage stage(presenter);
    std::vector<std::u16string> painted;
    presenter.SetLabelPainter([&](uint16_t* pixels, int, int, const std::u16string& text) {
      painted.push_back(text);
      pixels[0] = 0xFFFF;
    });
    presenter.SetFullScreen(fullScreen);
    presenter.SetPictureLabel(u"10:00:00");
    Present(stage, 0);
    presenter.SetPictureLabel(u"10:00:01");
    Present(stage, 1);
    EXPECT_EQ(painted, (std::vector<std::u16string>{u"10:00:00", u"10:00:01"}));
    std::vector<uint16_t> wanted = Scaled(1, width, height, fullScreen);
    wanted[fullScreen ? width - 1 : 0] = 0xFFFF;
    EXPECT_TRUE(Region(surface.Image(), x, y, width, height) == wanted);
    presenter.SetPictureLabel({});
    Present(stage, 0);
    EXPECT_EQ(painted.size(), 2u);
    EXPECT_TRUE(Region(surface.Image(), x, y, width, height) ==
                Scaled(0, width, height, fullScreen));
  }
}

// In full screen on a desktop window the picture is handed over as its
// decoded source; the mark is drawn over it as pixels, and the next picture
// is handed over again.
TEST_F(PresenterTest, MarkCoversAFullScreenSource) {
  BackingSurface backing(352, 288);
  FixedScreenMetrics metrics(352, 288);
  VideoPresenter presenter(&backing, metrics);
  DecodeStage stage(presenter);
  presenter.SetDesktopScreen(true);
  presenter.SetFullScreen(true);
  Present(stage, 0);
  ASSERT_TRUE(presenter.MarkLastPicture(u"No video"));
  const auto shown = [&backing] {
    const Rgb565Image copy = backing.Copy();
    return Region(copy, 0, 0, 352, 288);
  };
  std::vector<uint16_t> dimmed = Scaled(0, 352, 288, false);
  for (uint16_t& pixel : dimmed) pixel = static_cast<uint16_t>((pixel >> 1) & 0x7BEF);
  EXPECT_TRUE(shown() == dimmed);
  Present(stage, 1);
  EXPECT_TRUE(shown() == Scaled(1, 352, 288, false));
}

TEST(PresentationGeometryTest, TableOfScreens) {
  EXPECT_EQ(VideoAreaTop(3), 56);
  EXPECT_EQ(VideoAreaTop(1), 17);
  const FullScreenLayout odd = ChooseFullScreenLayout(320, 480);
  EXPECT_TRUE(odd.rotate);
  EXPECT_TRUE(odd.tryFrameBuffer);
  EXPECT_EQ(odd.builtWidth, 320);
  const FullScreenLayout wide = ChooseFullScreenLayout(800, 480);
  EXPECT_FALSE(wide.rotate);
  EXPECT_FALSE(wide.tryFrameBuffer);
  const FullScreenLayout large = ChooseFullScreenLayout(480, 800);
  EXPECT_EQ(large.builtWidth, 240);
  EXPECT_EQ(large.builtHeight, 400);
  EXPECT_EQ(large.drawnHeight, 800);
  EXPECT_FALSE(large.tryFrameBuffer);
}

}  // namespace
}  // namespace tolvik
