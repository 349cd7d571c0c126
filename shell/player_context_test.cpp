/*
 * Checks that InitPlayerContext stores the main window, creates the named events with the right
 * initial states, and registers them so that opening a name again returns the same event.
 */
#include "shell/player_context.h"

#include <gtest/gtest.h>

#include "shell/testing/temp_folder.h"

namespace tolvik {
namespace {

// Accepts any message and does nothing, so the context can hold a real window pointer.
class NullWindow : public MessageTarget {
 public:
  bool PostMessage(uint32_t, WParam, LParam) override { return true; }
  LParam SendMessage(uint32_t, WParam, LParam) override { return 0; }
};

// Start-up hands on the window and creates the six named events, only
// "eventAudio" signalled; opening one by name again gives the same event.
TEST(PlayerContext, InitHandsOnTheWindowAndCreatesTheNamedEvents) {
  // Init reads the program folder, so a temporary application folder is set first.
  testing::TempAppFolder folder;
  NullWindow window;
  PlayerContext& context = GetPlayerContext();
  // Relies on the process-wide context not having been touched yet in this process.
  EXPECT_EQ(context.fullScreen.load(), 0);
  InitPlayerContext(&window, nullptr);
  EXPECT_EQ(context.mainWindow.load(), &window);
  struct Case {
    const char* name;
    const std::shared_ptr<Event>& event;
    bool signalled;
  } cases[] = {{"eventStopped", context.eventStopped, false},
               {"eventAudioStopped", context.eventAudioStopped, false},
               {"eventAudio", context.eventAudio, true},
               {"eventReadStopped", context.eventReadStopped, false},
               {"eventNextFrame", context.eventNextFrame, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.event) << c.name;
    EXPECT_EQ(c.event->IsSignalled(), c.signalled) << c.name;
    EXPECT_EQ(c.event, OpenNamedEvent(c.name, true, false)) << c.name;
  }
  EXPECT_TRUE(context.eventBufferEmpty);
  // Clears the pointer so the shared context does not keep the address of this stack window.
  context.mainWindow.store(nullptr);
}

}  // namespace
}  // namespace tolvik
