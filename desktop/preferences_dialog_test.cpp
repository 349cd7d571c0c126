/*
 * Tests that preferences land in the values the skinned window reads, that the dialog relabels
 * itself as soon as the language changes and returns what was edited, and that the about dialog
 * shows the version and licence in both languages.
 */
#include "desktop/preferences_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "desktop/about_dialog.h"
#include "desktop/dialog_test_support.h"
#include "shell/settings.h"

namespace tolvik {
namespace {

// The values are the ones the skinned window's language choice and
// auto-connect read, so both windows agree.
TEST(PreferencesSettings, StoredWhereTheSkinnedWindowReadsThem) {
  MemorySettingsStore store;
  // An empty store gives the fallback language, connecting off and an empty folder.
  EXPECT_EQ(ReadPreferences(store, true), (Preferences{true, false, u""}));
  EXPECT_EQ(ReadPreferences(store, false).english, false);

  // Chinese with connecting on: both values are "1", since "1" means Chinese for the language but
  // on for connecting.
  ASSERT_TRUE(WritePreferences(store, Preferences{false, true, u"/srv/shots"}));
  std::u16string text;
  ASSERT_TRUE(store.ReadString(kLoginSettingsKey, u"_language", text));
  EXPECT_EQ(text, u"1");
  ASSERT_TRUE(store.ReadString(kLoginSettingsKey, u"_RootPlay", text));
  EXPECT_EQ(text, u"1");
  EXPECT_EQ(SnapshotFolder(store), u"/srv/shots");
  EXPECT_EQ(ReadPreferences(store, true), (Preferences{false, true, u"/srv/shots"}));

  // English with connecting off stores "2" for both, and the empty folder makes SnapshotFolder
  // fall back to the default.
  ASSERT_TRUE(WritePreferences(store, Preferences{true, false, u""}));
  ASSERT_TRUE(store.ReadString(kLoginSettingsKey, u"_language", text));
  EXPECT_EQ(text, u"2");
  ASSERT_TRUE(store.ReadString(kLoginSettingsKey, u"_RootPlay", text));
  EXPECT_EQ(text, u"2");
  EXPECT_EQ(SnapshotFolder(store), DefaultSnapshotFolder());
}

TEST(PreferencesDialog, EditsAndSpeaksTheChosenLanguage) {
  testing::TestApplication();
  PreferencesDialog dialog(Preferences{true, false, u"/srv/shots"});
  EXPECT_EQ(dialog.windowTitle(), "Preferences");
  auto* language = dialog.findChild<QComboBox*>("language");
  ASSERT_NE(language, nullptr);
  // Picking index 1 retitles the dialog at once, before OK, through the combo's change handler.
  language->setCurrentIndex(1);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf16(u"首选项"));
  dialog.findChild<QCheckBox*>("connectAtStart")->setChecked(true);
  // The typed text has spaces around it, and Edited returns it trimmed.
  testing::Type(dialog.findChild<QLineEdit*>("snapshotFolder"), " /tmp/x ");
  EXPECT_EQ(dialog.Edited(), (Preferences{false, true, u"/tmp/x"}));
  // Untouched, it gives back what it was given.
  PreferencesDialog same(Preferences{false, true, u""});
  EXPECT_EQ(same.Edited(), (Preferences{false, true, u""}));
}

TEST(AboutDialog, NamesVersionAndLicence) {
  testing::TestApplication();
  DesktopAboutDialog about;
  about.SetLanguage(true);
  EXPECT_EQ(about.findChild<QLabel*>("version")->text(), "Version " + ApplicationVersion());
  EXPECT_FALSE(ApplicationVersion().isEmpty());
  EXPECT_TRUE(about.findChild<QLabel*>("licence")->text().contains("MIT"));
  // Switching the language rewrites the version label's prefix while the version stays the same.
  about.SetLanguage(false);
  EXPECT_EQ(about.findChild<QLabel*>("version")->text(),
            QString::fromUtf16(u"版本 ") + ApplicationVersion());
}

}  // namespace
}  // namespace tolvik
