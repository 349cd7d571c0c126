// What the preferences dialog edits, in the settings the skinned window reads
// too: the language ("_language" under the login settings key: "2" English,
// "1" Chinese), connecting at start ("_RootPlay" there: "1" on, "2" off), and
// the snapshot folder ("snapshotfolder" under the player's key; empty: the
// application folder's photo/) and whether damaged pictures are drawn
// ("showdamaged" there, "1" on).
#pragma once

#include <string>

#include "platform/settings_store.h"

namespace tolvik {

inline constexpr char16_t kSnapshotFolderSetting[] = u"snapshotfolder";

struct Preferences {
  bool english = true;
  bool connectAtStart = false;
  std::u16string snapshotFolder;  // empty: DefaultSnapshotFolder()
  bool showDamaged = false;
  bool operator==(const Preferences&) const = default;
};

// The settings as stored; a language never chosen is `currentEnglish` (the
// one the client started with).
Preferences ReadPreferences(SettingsStore& store, bool currentEnglish);
// Stores them all; false when one could not be written.
bool WritePreferences(SettingsStore& store, const Preferences& preferences);

// The application folder's photo/.
std::u16string DefaultSnapshotFolder();
// Where snapshots go: the setting, else DefaultSnapshotFolder().
std::u16string SnapshotFolder(SettingsStore& store);

}  // namespace tolvik
