#include "shell/player_context.h"

#include <gtest/gtest.h>

#include "shell/testing/temp_folder.h"

namespace tolvik {
namespace {

class NullWindow : public MessageTarget {
 public:
  bool PostMessage(uint32_t, WParam, LParam) override { return true; }
  LParam SendMessage(uint32_t, WParam, LParam) override { return 0; }
};

// What others rely on after start-up: the frame queue posts to the window
// given here, and an audio renderer paces the play thread by opening
// "eventNextFrame" by name, which starts unsignalled.
TEST(PlayerContext, InitHandsOnTheWindowAndTheNamedNextFrameEvent) {
  testing::TempAppFolder folder;
  NullWindow window;
  PlayerContext& context = GetPlayerContext();
  InitPlayerContext(&window, nullptr);
  EXPECT_EQ(context.mainWindow.load(), &window);
  ASSERT_TRUE(context.eventNextFrame);
  EXPECT_FALSE(context.eventNextFrame->IsSignalled());
  EXPECT_EQ(context.eventNextFrame, OpenNamedEvent("eventNextFrame", true, false));
  context.mainWindow.store(nullptr);
}

}  // namespace
}  // namespace tolvik
