// Pictures drawn full screen, after the first, allocate nothing: decoding
// into the stream's decoder, building the picture at the screen's size (at
// the stream's own size and scaled) and drawing it into the window's backing
// picture, whose draw listener is told, as the real window's is. The same
// for the desktop layout's video area: building the picture at the area's
// size, keeping it in the area's image and widening the repainted part into
// a 32-bit raster as a window repaint does.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "media/annexb.h"
#include "media/decode_stage.h"
#include "media/test_clip.h"
#include "media/video_presenter.h"
#include "platform/qt/video_area.h"
#include "platform/screen_metrics.h"
#include "platform/window_backing.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tolvik {
namespace {

// Picture size, screen size: at the stream's own size, and scaled with bands.
struct Case {
  int width, height, screenWidth, screenHeight;
};

class DrawAllocations : public ::testing::TestWithParam<Case> {};
class DesktopDrawAllocations : public ::testing::TestWithParam<Case> {};

// The clip's access units, or an empty list when ffmpeg cannot make it.
std::vector<uint8_t> ClipBytes(const testing::TempFolder& folder, const Case& c) {
  const std::string clip = folder.Path() + "/clip.h264";
  if (!testing::MakeClip(clip, c.width, c.height, 8)) return {};
  return testing::ReadFileBytes(clip);
}

TEST_P(DrawAllocations, FullScreenPicturesAfterTheFirstAllocateNothing) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  const Case c = GetParam();
  testing::TempFolder folder;
  const std::vector<uint8_t> bytes = ClipBytes(folder, c);
  std::vector<AccessUnitSpan> units = SplitAccessUnits(bytes.data(), bytes.size());
  ASSERT_EQ(units.size(), 8u);

  BackingSurface surface(c.screenWidth, c.screenHeight);
  long drawn = 0;
  surface.SetDrawListener([&drawn](const BackingSurface::DrawInfo&) { ++drawn; });
  FixedScreenMetrics screen(c.screenWidth, c.screenHeight);
  VideoPresenter presenter(&surface, screen);
  presenter.SetLayoutMode(1);
  presenter.SetDesktopScreen(true);
  presenter.SetFullScreen(true);
  DecodeStage stage(presenter);
  auto present = [&](size_t index) {
    stage.PresentFrame(bytes.data() + units[index].offset, static_cast<int>(units[index].length),
                       static_cast<uint32_t>(index * 40));
  };
  present(0);  // the first picture sets up the plan and the buffers
  present(1);
  const long before = drawn;
  g_allocations = 0;
  g_counting = true;
  for (size_t index = 2; index < units.size(); ++index) present(index);
  g_counting = false;
  EXPECT_EQ(drawn - before, static_cast<long>(units.size() - 2));
  EXPECT_EQ(g_allocations.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DrawAllocations,
                         ::testing::Values(Case{640, 360, 640, 360}, Case{352, 288, 640, 360}));

// Picture size, video area size (the window's, less its bars).
INSTANTIATE_TEST_SUITE_P(Sizes, DesktopDrawAllocations,
                         ::testing::Values(Case{640, 360, 640, 360}, Case{640, 360, 600, 400}));

TEST_P(DesktopDrawAllocations, VideoAreaPicturesAfterTheFirstAllocateNothing) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  const Case c = GetParam();
  testing::TempFolder folder;
  const std::vector<uint8_t> bytes = ClipBytes(folder, c);
  std::vector<AccessUnitSpan> units = SplitAccessUnits(bytes.data(), bytes.size());
  ASSERT_EQ(units.size(), 8u);

  // The window: a tool bar above the video area; repaints are of what was drawn.
  const Rect video{0, 40, c.screenWidth, 40 + c.screenHeight};
  QImage window(c.screenWidth, c.screenHeight + 70, QImage::Format_RGB32);
  window.fill(0xFF123456u);
  Rect drawnRect;
  long drawn = 0;
  VideoArea area([&](const Rect& rect) {
    drawnRect = rect;
    ++drawn;
  });
  area.Resize(video, 1.0);
  BackingSurface surface(240, 320);
  FixedScreenMetrics screen(1920, 1080);
  VideoPresenter presenter(&surface, screen);
  presenter.SetLayoutMode(1);
  presenter.SetDesktopScreen(true);
  presenter.SetAreaSurface(&area);
  DecodeStage stage(presenter);
  QPainter painter(&window);
  QRegion repaint;
  auto present = [&](size_t index) {
    stage.PresentFrame(bytes.data() + units[index].offset, static_cast<int>(units[index].length),
                       static_cast<uint32_t>(index * 40));
    area.Paint(painter, repaint);
  };
  present(0);  // the first picture sets up the plan, the buffers and the bands
  repaint = QRegion(drawnRect.left, drawnRect.top, drawnRect.Width(), drawnRect.Height());
  present(1);
  const long before = drawn;
  g_allocations = 0;
  g_counting = true;
  for (size_t index = 2; index < units.size(); ++index) present(index);
  g_counting = false;
  painter.end();
  EXPECT_EQ(drawn - before, static_cast<long>(units.size() - 2));
  EXPECT_EQ(g_allocations.load(), 0);
  // The picture reached the window inside the video area, and nothing outside it.
  EXPECT_EQ(window.pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(window.pixel(0, video.bottom), 0xFF123456u);
  EXPECT_NE(window.pixel((drawnRect.left + drawnRect.right) / 2, (drawnRect.top + drawnRect.bottom) / 2),
            0xFF123456u);
}

}  // namespace
}  // namespace tolvik
