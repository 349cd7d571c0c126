/*
 * Checks name lookups, including the C and POSIX names and empty names, and checks the order in
 * which environment variables decide the user and system languages.
 */
#include "platform/locale_ids.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolvik {
namespace {

TEST(LocaleIds, NamesMapToLanguageIdentifiers) {
  struct Case {
    const char* name;
    uint16_t id;
  } cases[] = {{"zh_CN.UTF-8", 0x0804},
               {"zh_CN", 0x0804},
               {"zh_TW.UTF-8", 0x0404},
               {"en_US.UTF-8", 0x0409},
               {"C", 0x0409},
               {"POSIX", 0x0409},
               {"", 0x0409},
               {"C.UTF-8", 0x0409}};
  for (const auto& c : cases) EXPECT_EQ(LanguageIdFromLocaleName(c.name), c.id) << c.name;
}

TEST(LocaleIds, UserLanguagePrefersLcAll) {
  // setenv overwrites any value, so the test sets the process environment outright.
  setenv("LANG", "zh_CN.UTF-8", 1);
  setenv("LC_ALL", "zh_TW.UTF-8", 1);
  EXPECT_EQ(SystemLanguageId(), 0x0804);
  EXPECT_EQ(UserLanguageId(), 0x0404);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  // LC_MESSAGES is cleared as well, so LANG decides.
  EXPECT_EQ(UserLanguageId(), 0x0804);
  unsetenv("LANG");
  // With nothing set, the empty name maps to 0x0409.
  EXPECT_EQ(UserLanguageId(), 0x0409);
}

}  // namespace
}  // namespace tolvik
