/*
 * Maps Preferences to and from string values in a SettingsStore, using numeric codes under the
 * login key and plain text under the player key, so other windows reading the same values agree
 * with the dialog.
 */
#include "desktop/preferences_dialog_settings.h"

#include "platform/app_folder.h"
#include "platform/text_converter.h"
#include "shell/settings.h"
#include "stream/damaged_setting.h"

namespace tolvik {
namespace {

constexpr char16_t kLanguageValue[] = u"_language";
constexpr char16_t kConnectAtStartValue[] = u"_RootPlay";

// The leading number of a stored text ("1", " 2"), 0 when there is none.
int LeadingDigit(const std::u16string& text) {
  for (char16_t c : text) {
    if (c == u' ') continue;
    // Only spaces are skipped, and the first other character decides: "12" gives 1, " 2" gives 2,
    // "x" or a tab gives 0.
    return c >= u'0' && c <= u'9' ? c - u'0' : 0;
  }
  return 0;
}

}  // namespace

Preferences ReadPreferences(SettingsStore& store, bool currentEnglish) {
  Preferences preferences;
  std::u16string text;
  preferences.english = currentEnglish;
  if (store.ReadString(kLoginSettingsKey, kLanguageValue, text)) {
    const int value = LeadingDigit(text);
    // Only the codes 1 and 2 count; any other stored value keeps currentEnglish.
    if (value == 1 || value == 2) preferences.english = value == 2;
  }
  // Cleared so that a read leaving `text` untouched is taken as no value, which counts as off.
  text.clear();
  store.ReadString(kLoginSettingsKey, kConnectAtStartValue, text);
  preferences.connectAtStart = LeadingDigit(text) == 1;
  // When nothing is stored, snapshotFolder stays empty, which means the default folder.
  store.ReadString(kPlayerSettingsKey, kSnapshotFolderSetting, preferences.snapshotFolder);
  preferences.showDamaged = ReadShowDamaged(store);
  return preferences;
}

bool WritePreferences(SettingsStore& store, const Preferences& preferences) {
  bool ok = store.WriteString(kLoginSettingsKey, kLanguageValue, preferences.english ? u"2" : u"1");
  // Each write runs before `&& ok`, so a failed earlier write never stops the later ones from
  // being tried.
  ok = store.WriteString(kLoginSettingsKey, kConnectAtStartValue,
                         preferences.connectAtStart ? u"1" : u"2") &&
       ok;
  ok = store.WriteString(kPlayerSettingsKey, kSnapshotFolderSetting, preferences.snapshotFolder) &&
       ok;
  ok = store.WriteString(kPlayerSettingsKey, kShowDamagedSetting,
                         preferences.showDamaged ? u"1" : u"0") &&
       ok;
  return ok;
}

std::u16string DefaultSnapshotFolder() { return Utf8ToWide(AppFolderPath("photo")); }

std::u16string SnapshotFolder(SettingsStore& store) {
  std::u16string folder;
  // A stored but empty folder falls back to the default too.
  if (store.ReadString(kPlayerSettingsKey, kSnapshotFolderSetting, folder) && !folder.empty())
    return folder;
  return DefaultSnapshotFolder();
}

}  // namespace tolvik
