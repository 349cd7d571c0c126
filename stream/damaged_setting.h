// The setting "Show damaged pictures" ("showdamaged" under the player's key,
// "1" on): streams then draw damaged pictures as they come, as players did
// before damaged pictures were held back until the next key frame.
#pragma once

#include "platform/settings_store.h"

namespace tolvik {

bool ReadShowDamaged(SettingsStore& store);

}  // namespace tolvik
