/*
 * Checks JsonString on the empty string, quotes, backslashes, named escapes, other control bytes,
 * DEL and Chinese UTF-8. The control-byte input is built with explicit lengths so its embedded NUL
 * is kept.
 */
#include "shell/json_string.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\photo\\a.jpg", R"("C:\\photo\\a.jpg")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("\x01\x1f", 2) + std::string(1, '\0'), R"("\u0001\u001f\u0000")"},
      {"\x7f~", "\"\x7f~\""},  // DEL may stand unescaped
      {"连接服务器失败", "\"连接服务器失败\""},
  };
  // The input is streamed into the message so a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tolvik
