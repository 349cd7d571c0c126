/*
 * Tests LoadConfig against a MemorySettingsStore installed for each test, and IniSettingsStore
 * against real files. The fixture's TempAppFolder is the folder LoadConfig searches for
 * config.ini, since a file written there selects the settings key. Because GetAppConfig is
 * process-wide, every test starts from a freshly reset configuration.
 */
#include "shell/config.h"

#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "shell/settings.h"
#include "shell/testing/temp_folder.h"

namespace tolvik {
namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this reset, values loaded by an earlier test would leak into later ones through the
    // shared static.
    GetAppConfig() = AppConfig{};
    auto store = std::make_unique<MemorySettingsStore>();
    // The raw pointer stays valid only while the settings module owns the store, which lasts until
    // TearDown installs nullptr.
    store_ = store.get();
    SetSettingsStore(std::move(store));
  }
  void TearDown() override { SetSettingsStore(nullptr); }
  testing::TempAppFolder folder_;
  MemorySettingsStore* store_ = nullptr;
};

TEST_F(ConfigTest, DefaultsWithoutFileOrValues) {
  EXPECT_EQ(LoadConfig(), 1);
  EXPECT_EQ(GetAppConfig().buffertime, 15u);
  EXPECT_EQ(GetAppConfig().regkey, u"software\\Tolvik\\Brasmo\\settings");
  EXPECT_EQ(GetSettingsKey(), u"software\\Tolvik\\Brasmo\\settings");
  EXPECT_EQ(GetAppConfig().versin, u"2.0");
}

TEST_F(ConfigTest, ConfiguredKeySelectsTheValues) {
  // The key name is matched without regard to case, the "##" line is skipped, and the trailing
  // spaces, tab and CR are trimmed from the value.
  folder_.Write("config.ini", "## comment\r\nRegKey = Software\\Acme\\Cam \t\r\n");
  // The lowercase key here must be found under the mixed-case key, so the store compares keys
  // without regard to case.
  store_->WriteDword(u"software\\acme\\cam", u"buffertime", 30);
  store_->WriteString(u"Software\\Acme\\Cam", u"title", std::u16string(250, u'x'));
  store_->WriteString(u"Software\\Acme\\Cam", u"repeat", u"not a number");
  EXPECT_EQ(LoadConfig(), 1);
  // The key is kept exactly as written in config.ini, with its case preserved.
  EXPECT_EQ(GetSettingsKey(), u"Software\\Acme\\Cam");
  EXPECT_EQ(GetAppConfig().buffertime, 30u);
  // A 250-character text in the store comes back cut to 199 characters.
  EXPECT_EQ(GetAppConfig().title.size(), 199u);  // texts are cut to 199
  EXPECT_EQ(GetAppConfig().repeat, 1u);          // a text where a number belongs is ignored
}

TEST(IniSettingsStoreTest, KeepsTypesCaseAndSurvivesReopen) {
  testing::TempAppFolder folder;
  {
    IniSettingsStore store(folder.File("settings.ini"));
    EXPECT_TRUE(store.WriteString(u"Software\\Quenvar\\Z2I\\settings", u"_language", u"2"));
    EXPECT_TRUE(store.WriteDword(u"Software\\Quenvar\\Z2I\\settings", u"_count", 0xFFFFFFFFu));
    EXPECT_TRUE(store.WriteString(u"Software\\Quenvar\\Z2I\\settings", u"odd", u"dword:12"));
    EXPECT_TRUE(store.WriteString(u"k", u"zh", u"中文 text"));
  }
  IniSettingsStore store(folder.File("settings.ini"));
  std::u16string text;
  uint32_t number = 7;
  EXPECT_TRUE(store.ReadString(u"software\\QUENVAR\\z2i\\settings", u"_language", text));
  EXPECT_EQ(text, u"2");
  // The stored type is kept: reading a text as a number fails and leaves `number` at 7.
  EXPECT_FALSE(store.ReadDword(u"Software\\Quenvar\\Z2I\\settings", u"_language", number));
  EXPECT_EQ(number, 7u);
  EXPECT_TRUE(store.ReadDword(u"Software\\Quenvar\\Z2I\\settings", u"_count", number));
  EXPECT_EQ(number, 0xFFFFFFFFu);
  // A text that merely looks like a typed value stays a text.
  EXPECT_TRUE(store.ReadString(u"Software\\Quenvar\\Z2I\\settings", u"odd", text));
  EXPECT_EQ(text, u"dword:12");
  EXPECT_TRUE(store.ReadString(u"k", u"zh", text));
  EXPECT_EQ(text, u"中文 text");
  EXPECT_FALSE(store.ReadString(u"k", u"missing", text));
}

TEST(IniSettingsStoreTest, UnwritableFolderFailsWithoutTouchingTheFile) {
  // A folder below /proc cannot be created, so both writes and reads must fail.
  IniSettingsStore store("/proc/tolvik-no-such/settings.ini");
  EXPECT_FALSE(store.WriteString(u"k", u"v", u"x"));
  std::u16string text;
  EXPECT_FALSE(store.ReadString(u"k", u"v", text));
}

}  // namespace
}  // namespace tolvik
