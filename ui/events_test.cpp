#include "ui/events.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "shell/testing/temp_folder.h"

namespace tolvik {
namespace {

// Each event is one line holding one object: the clock first, then its fields.
TEST(EventLog, WritesOneObjectPerLineWithEscapedTexts) {
  testing::TempAppFolder folder;
  {
    EventLog events;
    ASSERT_TRUE(events.OpenEvents(folder.File("events.jsonl")));
    events.OnStatus(u"登录 \"x\"\\\n", 17);
    events.OnMessageBox(u"提示", u"退出应用程序?", 6);
    events.OnAction("login", {"user", "pa\"ss", "tab\there"});
    events.OnTileFrame(2, 4000000000u, 352, 288, Rect{60, 0, 120, 48});
    events.OnPtz(3, 11);
    events.OnPaint(Rect{10, 20, 250, 212});
    events.OnExit(0);
    // Pictures and repaints wait in the buffer, but every event before the
    // exit is in the file while the log is still open.
    EXPECT_EQ(folder.Read("events.jsonl").back(), '\n');
    EXPECT_NE(folder.Read("events.jsonl").find(R"("event":"exit")"), std::string::npos);
  }
  std::istringstream lines(folder.Read("events.jsonl"));
  std::vector<std::string> fields;
  const std::regex shape(R"(^\{"t":\d+,(.*)\}$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    fields.push_back(match[1]);
  }
  EXPECT_EQ(fields,
            (std::vector<std::string>{
                R"("event":"status","text":"登录 \"x\"\\\n","state":17)",
                R"("event":"messagebox","caption":"提示","text":"退出应用程序?","answer":"yes")",
                R"("event":"action","name":"login","args":["user","pa\"ss","tab\there"])",
                R"("event":"frame","n":1,"ts":4000000000,"width":352,"height":288,)"
                R"("fullscreen":false,"tile":2,"rect":[60,0,60,48])",
                R"("event":"ptz","channel":3,"code":11)",
                R"("event":"paint","rect":[10,20,240,192])",
                R"("event":"exit","code":0)",
            }));
}

}  // namespace
}  // namespace tolvik
