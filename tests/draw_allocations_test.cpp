// Pictures drawn full screen, after the first, allocate nothing: decoding
// into the stream's decoder, building the picture at the screen's size (at
// the stream's own size and scaled) and drawing it into the window's backing
// picture, whose draw listener is told, as the real window's is.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "media/annexb.h"
#include "media/decode_stage.h"
#include "media/test_clip.h"
#include "media/video_presenter.h"
#include "platform/screen_metrics.h"
#include "platform/window_backing.h"
#include "shell/player_context.h"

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

TEST_P(DrawAllocations, FullScreenPicturesAfterTheFirstAllocateNothing) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  const Case c = GetParam();
  testing::TempFolder folder;
  const std::string clip = folder.Path() + "/clip.h264";
  ASSERT_TRUE(testing::MakeClip(clip, c.width, c.height, 8));
  const std::vector<uint8_t> bytes = testing::ReadFileBytes(clip);
  std::vector<AccessUnitSpan> units = SplitAccessUnits(bytes.data(), bytes.size());
  ASSERT_EQ(units.size(), 8u);

  BackingSurface surface(c.screenWidth, c.screenHeight);
  long drawn = 0;
  surface.SetDrawListener([&drawn](const BackingSurface::DrawInfo&) { ++drawn; });
  FixedScreenMetrics screen(c.screenWidth, c.screenHeight);
  VideoPresenter presenter(&surface, screen);
  presenter.SetLayoutMode(1);
  presenter.SetDesktopScreen(true);
  GetPlayerContext().fullScreen = 1;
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
  GetPlayerContext().fullScreen = 0;
  EXPECT_EQ(drawn - before, static_cast<long>(units.size() - 2));
  EXPECT_EQ(g_allocations.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DrawAllocations,
                         ::testing::Values(Case{640, 360, 640, 360}, Case{352, 288, 640, 360}));

}  // namespace
}  // namespace tolvik
