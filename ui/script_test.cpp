/*
 * Tests the script parser, the runner and the window actions. A fixture registers the window
 * actions with a window pointer that each test may set and a report callback that collects
 * messages. The tests check time order and follow-up timing, one error per rejected line shape,
 * and, through an in-memory window, what reaches the window and when.
 */
#include "ui/script.h"

#include <gtest/gtest.h>

#include "platform/virtual_keys.h"
#include "platform/window_memory.h"
#include "ui/player_view.h"

namespace tolvik {
namespace {

class ScriptTest : public ::testing::Test {
 protected:
  // The lambdas read window_ when an action runs, so a test can parse first and set window_ later;
  // while it is null, runs do nothing except report.
  void SetUp() override {
    AddWindowActions(
        table_, [this] { return window_; },
        [this](const std::string& m) { reports_.push_back(m); });
  }
  ScriptCommandTable table_;
  Window* window_ = nullptr;
  std::vector<std::string> reports_;
};

TEST_F(ScriptTest, ReadsTimedActionsInTimeOrderWithTapsSplitInTwo) {
  ScriptParseResult result = ParseScript(
      "# a comment\n"
      "\n"
      "2.5 screenshot out.png   # trailing comment\n"
      "0.25 connect\n"
      "1 tap 10 20 300\n"
      "3 channel 15\n"
      "4 answer yes\n"
      "5 quit\n",
      table_);
  ASSERT_TRUE(result.ok) << result.error;
  std::vector<std::pair<int64_t, std::string>> got;
  for (const ScriptAction& a : result.actions) got.emplace_back(a.atMs, a.name);
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, std::string>>{{250, "connect"},
                                                               {1000, "tap"},
                                                               {1300, "pen-up"},
                                                               {2500, "screenshot"},
                                                               {3000, "channel"},
                                                               {4000, "answer"},
                                                               {5000, "quit"}}));
  // actions[1] is the tap: sorting moved it but kept its line number.
  EXPECT_EQ(result.actions[1].line, 5);
}

// Each case must fail on the given line, with an error starting with that line number and no
// actions. The cases cover bad times, missing or unknown names, arguments out of range or
// miscounted, and pen-up or key-up written directly.
TEST_F(ScriptTest, UnreadableLinesAreReportedWithTheirNumber) {
  struct Case {
    const char* text;
    int line;
  };
  for (const Case& c :
       {Case{"1 connect\nsoon connect\n", 2}, Case{"1 fly\n", 1}, Case{"1\n", 1},
        Case{"-1 connect\n", 1}, Case{"1 channel 27\n", 1}, Case{"1 channel x\n", 1},
        Case{"1 tap 5\n", 1}, Case{"1 tap 5 -3\n", 1}, Case{"\n\n1 answer maybe\n", 3},
        Case{"1 connect now\n", 1}, Case{"1 screenshot\n", 1}, Case{"1 pen-up 3 4\n", 1},
        Case{"1 key\n", 1}, Case{"1 key ctrl\n", 1}, Case{"1 key left -5\n", 1},
        Case{"1 key left 5 6\n", 1}, Case{"1 key-up left\n", 1}, Case{"1 fullscreen\n", 1},
        Case{"1 fullscreen yes\n", 1}}) {
    ScriptParseResult result = ParseScript(c.text, table_);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.errorLine, c.line) << c.text;
    // rfind from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(result.error.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << result.error;
    EXPECT_TRUE(result.actions.empty());
  }
}

// The screenshot is expected to fail in the memory window, which exercises the report path.
TEST_F(ScriptTest, RunnerActsThroughTheWindowWhenTheirTimeComes) {
  MemoryWindowSystem system;
  std::unique_ptr<Window> window = system.CreateMainWindow(u"w", Rect{0, 0, 240, 320}, nullptr);
  window_ = window.get();
  ScriptParseResult result =
      ParseScript("0 answer yes\n1 tap 7 9 50\n2 screenshot x.png\n", table_);
  ASSERT_TRUE(result.ok);
  ScriptRunner runner(result.actions, table_);
  std::vector<std::string> seen;
  runner.SetObserver([&](const ScriptAction& a) { seen.push_back(a.name); });
  // At 1049 ms only the tap at 1000 is due; its pen-up at 1050 waits, so the last call runs pen-up
  // and screenshot.
  EXPECT_EQ(runner.RunDue(0), 1);
  EXPECT_EQ(runner.RunDue(1049), 1);
  EXPECT_EQ(runner.RunDue(5000), 2);
  EXPECT_TRUE(runner.Done());
  EXPECT_EQ(seen, (std::vector<std::string>{"answer", "tap", "pen-up", "screenshot"}));
  // The queued yes answers this message box.
  EXPECT_EQ(window_->MessageBox(u"q", u"c", kMbYesNo), kIdYes);
  EXPECT_EQ(reports_, (std::vector<std::string>{"screenshot not written: x.png"}));
}

// Records the messages a window delivers to its handler.
class RecordingHandler : public WindowHandler {
 public:
  // Records only key and full-screen messages with their wParam, and marks every message handled.
  bool ProcessWindowMessage(uint32_t message, WParam wParam, LParam, LParam& result) override {
    result = 0;
    if (message == kWmKeyDown || message == kWmKeyUp || message == kMsgFullScreen) {
      seen.emplace_back(message, static_cast<int>(wParam));
    }
    return true;
  }
  std::vector<std::pair<uint32_t, int>> seen;
};

// Left is held 400 ms (1000 to 1400) and 7 the default 100 ms (1200 to 1300), so at 1300 ms both
// key-downs and only 7's key-up have run.
TEST_F(ScriptTest, KeysArePressedForTheirHoldTimeAndFullScreenIsPosted) {
  MemoryWindowSystem system;
  RecordingHandler handler;
  std::unique_ptr<Window> window = system.CreateMainWindow(u"w", Rect{0, 0, 240, 320}, &handler);
  auto* memory = static_cast<MemoryWindow*>(window.get());
  window_ = window.get();
  ScriptParseResult result =
      ParseScript("1 key Left 400\n1.2 key 7\n2 fullscreen on\n3 fullscreen off\n", table_);
  ASSERT_TRUE(result.ok) << result.error;
  ScriptRunner runner(result.actions, table_);
  using Seen = std::vector<std::pair<uint32_t, int>>;
  runner.RunDue(1300);
  // The runner only posts messages; Pump delivers them to the handler.
  memory->Pump();
  EXPECT_EQ(handler.seen, (Seen{{kWmKeyDown, kVkLeft}, {kWmKeyDown, '7'}, {kWmKeyUp, '7'}}))
      << "the default hold is 100 ms";
  handler.seen.clear();
  // The rest: Left's key-up at 1400, then full screen on at 2000 and off at 3000.
  runner.RunDue(5000);
  memory->Pump();
  EXPECT_EQ(handler.seen,
            (Seen{{kWmKeyUp, kVkLeft}, {kMsgFullScreen, 1}, {kMsgFullScreen, 0}}));
}

}  // namespace
}  // namespace tolvik
