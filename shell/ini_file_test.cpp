/*
 * Checks IniFile against config.ini contents written into a temporary application folder. The
 * table-driven cases cover blanks, comments, line ends and missing keys, and further tests cover
 * long lines, a closed file and GBK conversion.
 */
#include "shell/ini_file.h"

#include <gtest/gtest.h>

#include "shell/testing/temp_folder.h"

namespace tolvik {
namespace {

// One lookup: the file contents, the key asked for, the expected return value and the expected
// `out`.
struct IniCase {
  const char* name;
  const char* content;
  const char* key;
  int length;
  // nullptr leaves `out` unchecked.
  const char* value;
};

class IniFileCases : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniFileCases, FindsValuesLikeTheHandheld) {
  const IniCase& c = GetParam();
  testing::TempAppFolder folder;
  folder.Write("config.ini", c.content);
  IniFile ini;
  ASSERT_EQ(ini.Open(folder.File("config.ini")), 1);
  // The sentinel shows that a return of 0 leaves `out` as it was.
  std::string out = "untouched";
  EXPECT_EQ(ini.GetValue(c.key, out, 200), c.length);
  if (c.value) {
    EXPECT_EQ(out, c.value);
  }
}

// Each name becomes the test's suffix. A prefix line or a key without '=' ends the search even
// though a matching line follows it.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniFileCases,
    ::testing::Values(
        IniCase{"any_case_no_blanks", "RegKey=Software\\X\r\n", "regkey", 10, "Software\\X"},
        IniCase{"blanks_and_tabs", " \t regkey \t=\t value \t \n", "regkey", 5, "value"},
        IniCase{"prefix_line_ends_search", "regkeyx=a\nregkey=b\n", "regkey", 0, "untouched"},
        IniCase{"single_hash_is_a_line", "#regkey=a\nregkey=b\n", "regkey", 1, "b"},
        IniCase{"double_hash_is_comment", "  ##regkey=a\nregkey=b\n", "##regkey", 0, nullptr},
        IniCase{"empty_value", "regkey=\n", "regkey", 1, ""},
        IniCase{"empty_value_blanks", "regkey=   \t\n", "regkey", 1, ""},
        IniCase{"key_without_equals", "regkey value\nregkey=x\n", "regkey", 0, "untouched"},
        IniCase{"cr_only_lines", "a=1\rregkey=two\rb=3", "regkey", 3, "two"},
        IniCase{"missing_key", "a=1\n", "regkey", 0, "untouched"},
        IniCase{"empty_key", "=1\n", "", 0, "untouched"},
        IniCase{"binary_junk", "\x01\xff\xfe\x7fzz\nregkey=ok\n", "regkey", 2, "ok"}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

// The 404-byte line is cut to 255 bytes, leaving 251 bytes of value, and outSize 200 cuts that to
// 199. ReadLine throws away the other 149 bytes, so the "next" line is still found.
TEST(IniFile, LongLinesAreCutAt255BytesAndValuesAtOutSize) {
  testing::TempAppFolder folder;
  std::string longValue(400, 'v');
  folder.Write("config.ini", "key=" + longValue + "\nnext=1\n");
  IniFile ini;
  ASSERT_EQ(ini.Open(folder.File("config.ini")), 1);
  std::string out;
  EXPECT_EQ(ini.GetValue("key", out, 200), 199);
  EXPECT_EQ(ini.GetValue("key", out, 1000), 251);  // 255 bytes of line minus "key="
  EXPECT_EQ(ini.GetValue("next", out, 200), 1);    // the rest of the long line is not a line
}

// A never-opened object and a failed Open both leave the handle null, which GetValue rejects
// before reading.
TEST(IniFile, ClosedOrMissingFileFindsNothing) {
  IniFile ini;
  std::string out;
  EXPECT_EQ(ini.GetValue("regkey", out, 200), 0);
  EXPECT_EQ(ini.Open("/nonexistent/config.ini"), 0);
  EXPECT_EQ(ini.GetValue("regkey", out, 200), 0);
}

TEST(IniFile, ReadStringConvertsFromGbk) {
  testing::TempAppFolder folder;
  folder.Write("config.ini", "title=\xD5\xFD\xD4\xDA\n");  // GBK for 正在
  IniFile ini;
  ASSERT_EQ(ini.Open(folder.File("config.ini")), 1);
  std::u16string out;
  // 4 is the length in GBK bytes, not the number of UTF-16 characters.
  EXPECT_EQ(ini.ReadString(u"title", out), 4);
  EXPECT_EQ(out, u"正在");
}

}  // namespace
}  // namespace tolvik
