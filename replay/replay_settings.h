// The settings of instant replay and recording, read from the settings store
// (numbers; a missing or unreadable value keeps its default).
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

// Setting names.
inline constexpr char16_t kReplayMinutesSetting[] = u"replayminutes";      // kept per stream
inline constexpr char16_t kReplayMemorySetting[] = u"replaymemorymb";      // all streams, MiB
inline constexpr char16_t kRecordSegmentSetting[] = u"recordsegmentminutes";
inline constexpr char16_t kRecordFolderSetting[] = u"recordfolder";        // text; empty: default
inline constexpr char16_t kRecordMaxSizeSetting[] = u"recordmaxmb";        // 0: no size limit
inline constexpr char16_t kRecordMaxDaysSetting[] = u"recordmaxdays";      // 0: no age limit

struct ReplaySettings {
  uint32_t minutes = 5;          // 0 turns replay buffers off
  uint32_t memoryMb = 512;
  uint32_t segmentMinutes = 10;
  std::string recordFolder;      // absolute; the application folder's recordings/ by default
  uint32_t recordMaxMb = 0;
  uint32_t recordMaxDays = 0;

  int64_t KeepMs() const { return int64_t{minutes} * 60'000; }
  size_t MemoryBytes() const { return size_t{memoryMb} << 20; }
  int64_t SegmentMs() const { return int64_t{segmentMinutes} * 60'000; }
};

// Reads the settings under the current settings key; values out of range are
// brought into it (replay at most 120 minutes, memory 16 MiB to 64 GiB,
// segments 1 to 120 minutes).
ReplaySettings ReadReplaySettings();

}  // namespace tolvik
