// A live stream from the device simulator becomes pictures: the session
// queues frames, the play thread paces them, the presenter decodes and draws
// them into the 240 x 192 video area.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include "media/sync_clock.h"
#include "media/video_play_thread.h"
#include "media/video_presenter.h"
#include "platform/kernel.h"
#include "protocol/device_session.h"
#include "shell/player_context.h"
#include "shell/session_settings.h"
#include "shell/status_texts.h"
#include "tests/protocol_e2e_device.h"

namespace tolvik {
namespace {

class CountingPresenter : public VideoPresenter {
 public:
  using VideoPresenter::VideoPresenter;
  void PresentFrame(const uint8_t* data, int length) override {
    VideoPresenter::PresentFrame(data, length);
    frames.fetch_add(1);
  }
  std::atomic<int> frames{0};
};

TEST(PictureE2eTest, LiveStreamBecomesPicturesInTheVideoArea) {
  testing::SimulatedDevice device({"--fps", "25"});
  const int port = device.WaitForPort();
  ASSERT_GT(port, 0) << "simulator did not start";
  ServerRecord record;
  record.user = u"admin";
  record.password = u"admin";
  record.server = u"127.0.0.1";
  for (char c : std::to_string(port)) record.port += static_cast<char16_t>(c);
  SetCurrentLoginSettings(record);
  SetEnglishTexts();

  ImageSurface surface(240, 320);
  FixedScreenMetrics screen(240, 320);
  CountingPresenter presenter(&surface, screen);
  PlayerContext& context = GetPlayerContext();
  context.presentingView = &presenter;
  context.fullScreen = 0;
  SyncClock::Instance().Reset();
  {
    DeviceSession session(CreatePlayerFrameQueue());
    ASSERT_EQ(session.Connect(), 1);
    for (int i = 0; i < 1000 && presenter.frames.load() < 25; ++i) SleepMs(10);
    session.Stop();
  }
  EXPECT_GE(presenter.frames.load(), 25);
  EXPECT_EQ(context.pictureWidth.load(), 352);
  EXPECT_EQ(context.pictureHeight.load(), 288);
  // The test pattern fills the video area with more than a few colours, and
  // nothing is drawn outside it.
  std::set<uint16_t> colours;
  for (int y = 17; y < 17 + 192; ++y) {
    for (int x = 0; x < 240; ++x) colours.insert(surface.Image().At(x, y));
  }
  EXPECT_GT(colours.size(), 8u);
  EXPECT_EQ(surface.Image().At(120, 16), 0);
  EXPECT_EQ(surface.Image().At(120, 17 + 192), 0);
  context.presentingView = nullptr;
}

}  // namespace
}  // namespace tolvik
