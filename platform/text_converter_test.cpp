/*
 * Checks the process-wide GBK and UTF-8 conversions: round trips, empty input, replacement of bad
 * input instead of failure, embedded NUL characters, and use from several threads at once.
 */
#include "platform/text_converter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tolvik {
namespace {

TEST(TextConverter, GbkRoundTrip) {
  const std::u16string text = u"连接 Connect 错误用户名或密码 123";
  std::string ansi = WideToAnsi(text);
  // Only the first four bytes are compared, so this checks that the first two characters become
  // two-byte GBK codes.
  EXPECT_EQ(ansi.substr(0, 4), "\xC1\xAC\xBD\xD3");
  EXPECT_EQ(AnsiToWide(ansi), text);
  EXPECT_EQ(WideToAnsi(u""), "");
  EXPECT_EQ(AnsiToWide(""), u"");
}

TEST(TextConverter, InvalidInputIsReplacedNotFatal) {
  // A lone lead byte, a bad trail byte and a trailing lead byte.
  EXPECT_EQ(AnsiToWide("a\x81 b"), u"a\uFFFD b");
  EXPECT_EQ(AnsiToWide(std::string("x\xFF")), u"x\uFFFD");
  EXPECT_EQ(AnsiToWide(std::string("ok\xC1")), u"ok\uFFFD");
  // Characters GBK cannot hold, and a lone surrogate.
  EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a??b");
  // A supplementary character is a surrogate pair, so the line above gives two '?'; a lone
  // surrogate gives one.
  EXPECT_EQ(WideToAnsi(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
  // A NUL byte is carried through as a character, so the length of the view bounds the text rather
  // than a terminator.
  EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(TextConverter, Utf8Conversions) {
  EXPECT_EQ(WideToUtf8(u"正在 ok \U0001F600"), "正在 ok \U0001F600");
  EXPECT_EQ(Utf8ToWide("正在 ok \U0001F600"), u"正在 ok \U0001F600");
  EXPECT_EQ(Utf8ToWide("bad\xC0"), u"bad\uFFFD");
  // Each of the three bytes of an encoded surrogate becomes its own U+FFFD.
  EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(TextConverter, SafeFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      // ASSERT_EQ inside the lambda only leaves the lambda; 4 threads with 500 round trips each
      // exercise the converter's lock.
      for (int i = 0; i < 500; ++i) ASSERT_EQ(AnsiToWide(WideToAnsi(u"正在播放")), u"正在播放");
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace tolvik
