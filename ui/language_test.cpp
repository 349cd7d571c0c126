/*
 * Tests the start-up language choice against an in-memory settings store: the start-up table, the
 * order of setting before locale, and status texts copied whole while the language is switched on
 * another thread.
 */
#include "ui/language.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/locale_ids.h"
#include "platform/settings_store.h"
#include "platform/text_converter.h"
#include "shell/settings.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

class Language : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is kept before ownership moves to SetSettingsStore, so the tests can write
    // values into that same store.
    auto store = std::make_unique<MemorySettingsStore>();
    store_ = store.get();
    SetSettingsStore(std::move(store));
    ResetStatusTextsForStartUp();
  }
  void TearDown() override { ResetStatusTextsForStartUp(); }
  void SetLanguageValue(const std::u16string& value) {
    store_->WriteString(kLoginSettingsKey, u"_language", value);
  }
  static std::u16string Text(StatusText entry) { return AnsiToWide(GetStatusText(entry)); }

  MemorySettingsStore* store_ = nullptr;
};

TEST_F(Language, StartUpTableIsChineseWithShortLoginFailed) {
  // The start-up table has flag 1 although its texts are Chinese, and its login-failed text lacks
  // the "..." that SetChineseTexts adds; the flag alone therefore does not tell the language.
  EXPECT_EQ(GetLanguageFlag(), 1);
  EXPECT_EQ(Text(StatusText::kConnecting), u"正在连接服务器");
  EXPECT_EQ(Text(StatusText::kLoginFailed), u"登陆服务器失败");
  SetChineseTexts();
  EXPECT_EQ(GetLanguageFlag(), 0);
  EXPECT_EQ(Text(StatusText::kLoginFailed), u"登陆服务器失败...");
  SetEnglishTexts();
  EXPECT_EQ(GetLanguageFlag(), 1);
  // The entries follow StatusText order, so entry i is checked against enum value i.
  const std::u16string english[kStatusTextCount] = {
      u"Connecting...", u"Logining...",  u"Login failed...", u"Playing",      u"Stopped",
      u"Stopping",      u"Fail connect", u"Offline",         u"Invalid user", u"Invalid Device"};
  for (int i = 0; i < kStatusTextCount; ++i) {
    EXPECT_EQ(Text(static_cast<StatusText>(i)), english[i]);
  }
}

TEST_F(Language, ChoiceFollowsSettingThenLocale) {
  struct Case {
    const char* name;
    const char16_t* value;  // nullptr: no setting
    uint16_t system, user;
    int flag;
    const char16_t* loginFailed;
  };
  // " 2x" counts as 2 because leading white space is skipped and parsing stops at the first
  // non-digit. "zh" gives 0, which falls to the locale, as does "3". With "1" the flag becomes 0
  // but the start-up texts stay.
  const Case cases[] = {
      {"no value, both PRC", nullptr, kLangChinesePrc, kLangChinesePrc, 0, u"登陆服务器失败..."},
      {"no value, Taiwan", nullptr, kLangChineseTaiwan, kLangChineseTaiwan, 1, u"Login failed..."},
      {"no value, only system PRC", nullptr, kLangChinesePrc, kLangEnglishUs, 1,
       u"Login failed..."},
      {"1 keeps the start-up table", u"1", kLangEnglishUs, kLangEnglishUs, 0, u"登陆服务器失败"},
      {"2 is English on a PRC device", u"2", kLangChinesePrc, kLangChinesePrc, 1,
       u"Login failed..."},
      {" 2 with spaces and tail", u" 2x", kLangChinesePrc, kLangChinesePrc, 1, u"Login failed..."},
      {"not numeric counts as 0", u"zh", kLangChinesePrc, kLangChinesePrc, 0, u"登陆服务器失败..."},
      {"3 falls to the locale", u"3", kLangEnglishUs, kLangEnglishUs, 1, u"Login failed..."},
  };
  for (const Case& c : cases) {
    // SetUp runs again for each case, giving a fresh empty store and the start-up table, so no
    // case sees the previous case's value.
    SetUp();
    if (c.value) SetLanguageValue(c.value);
    ChooseLanguageFor(c.system, c.user);
    EXPECT_EQ(GetLanguageFlag(), c.flag) << c.name;
    EXPECT_EQ(Text(StatusText::kLoginFailed), c.loginFailed) << c.name;
    // Every case, including those decided by the locale, leaves the login settings key selected.
    EXPECT_EQ(GetSettingsKey(), kLoginSettingsKey) << c.name;
  }
}

TEST_F(Language, SwitchWhileASessionCopiesAnEntry) {
  const std::string english = "Connecting...";
  const std::string chinese = WideToAnsi(u"正在连接服务器");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  // The reader copies the entry in a loop; any copy that equals neither full text counts as bad.
  std::thread reader([&] {
    while (!stop) {
      const std::string text = GetStatusText(StatusText::kConnecting);
      if (text != english && text != chinese) ++bad;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // Odd passes switch to English and even passes to Chinese, so the table changes 2000 times
    // while the reader copies.
    if (i % 2) {
      SetEnglishTexts();
    } else {
      SetChineseTexts();
    }
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace tolvik
