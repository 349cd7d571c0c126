/*
 * Checks the start-up table, both language switches and Tr, and that a reader never sees a mix of
 * languages while the table is being swapped.
 */
#include "shell/status_texts.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/text_converter.h"

namespace tolvik {
namespace {

// Converts GBK back to UTF-16 so entries can be compared with Chinese literals.
std::u16string Text(StatusText entry) { return AnsiToWide(GetStatusText(entry)); }

TEST(StatusTexts, StartUpSwitchAndBack) {
  // Resets first because the table and flag are process-wide and other tests may have changed
  // them.
  ResetStatusTextsForStartUp();
  EXPECT_EQ(GetLanguageFlag(), 1);
  EXPECT_EQ(Text(StatusText::kConnecting), u"正在连接服务器");
  EXPECT_EQ(Text(StatusText::kLoginFailed), u"登陆服务器失败");
  SetEnglishTexts();
  EXPECT_TRUE(IsEnglish());
  EXPECT_EQ(GetStatusText(StatusText::kLogining), "Logining...");
  EXPECT_EQ(GetStatusText(StatusText::kInvalidDevice), "Invalid Device");
  EXPECT_EQ(std::u16string(Tr(u"Ready", u"准备就绪")), u"Ready");
  SetChineseTexts();
  EXPECT_EQ(GetLanguageFlag(), 0);
  EXPECT_EQ(Text(StatusText::kLoginFailed), u"登陆服务器失败...");
  EXPECT_EQ(GetStatusText(StatusText::kPlaying), "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5");  // GBK
  ResetStatusTextsForStartUp();
}

// A reader loops while 200 pairs of switches run; every text it copies must be wholly English or
// wholly Chinese.
TEST(StatusTexts, ReadersSeeOneWholeLanguageDuringSwitches) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      std::string text = GetStatusText(StatusText::kStopped);
      ASSERT_TRUE(text == "Stopped" || AnsiToWide(text) == u"已停止");
    }
  });
  for (int i = 0; i < 200; ++i) {
    SetEnglishTexts();
    SetChineseTexts();
  }
  done = true;
  reader.join();
  // Restores the start-up state for the tests that follow.
  ResetStatusTextsForStartUp();
}

}  // namespace
}  // namespace tolvik
