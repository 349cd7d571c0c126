/*
 * Builds the replay and recording settings from the settings store, brings minutes and memory into
 * range and picks the recordings folder.
 */
#include "replay/replay_settings.h"

#include <algorithm>

#include "platform/app_folder.h"
#include "platform/text_converter.h"
#include "shell/settings.h"

namespace tolvik {

ReplaySettings ReadReplaySettings() {
  ReplaySettings settings;
  ReadSettingDword(kReplayMinutesSetting, settings.minutes);
  ReadSettingDword(kReplayMemorySetting, settings.memoryMb);
  ReadSettingDword(kRecordSegmentSetting, settings.segmentMinutes);
  ReadSettingDword(kRecordMaxSizeSetting, settings.recordMaxMb);
  ReadSettingDword(kRecordMaxDaysSetting, settings.recordMaxDays);
  // Only an upper bound, so 0 stays 0 and keeps replay off; 500 becomes 120. The size and age
  // limits are not clamped, so their 0 keeps meaning no limit.
  settings.minutes = std::min<uint32_t>(settings.minutes, 120);
  settings.memoryMb = std::clamp<uint32_t>(settings.memoryMb, 16, 65536);
  settings.segmentMinutes = std::clamp<uint32_t>(settings.segmentMinutes, 1, 120);
  std::u16string folder;
  // A stored but empty folder counts as unset.
  if (ReadSettingString(kRecordFolderSetting, folder) && !folder.empty()) {
    settings.recordFolder = WideToUtf8(folder);
  } else {
    settings.recordFolder = AppFolderPath("recordings");
  }
  return settings;
}

}  // namespace tolvik
