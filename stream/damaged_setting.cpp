/*
 * Show damaged is on only when the read succeeds and the text is exactly "1"; anything else means
 * off.
 */
#include "stream/damaged_setting.h"

#include <string>

#include "shell/settings.h"

namespace tolvik {

bool ReadShowDamaged(SettingsStore& store) {
  std::u16string text;
  return store.ReadString(kPlayerSettingsKey, kShowDamagedSetting, text) && text == u"1";
}

}  // namespace tolvik
