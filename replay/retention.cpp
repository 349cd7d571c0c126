/*
 * Deletes the oldest .mp4 files of a folder, ordered by modification time, until the rest fit the
 * size limit and none is older than the age limit. Files modified within activeMs of now are never
 * touched.
 */
#include "replay/retention.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace tolvik {

std::vector<std::string> ApplyRetention(const std::string& folder, const RetentionLimits& limits,
                                        int64_t nowWallMs, int64_t activeMs) {
  std::vector<std::string> deleted;
  // With neither limit there is nothing to enforce, and the folder is not read.
  if (limits.maxBytes == 0 && limits.maxAgeMs == 0) return deleted;
  struct Segment {
    std::string path;
    int64_t modifiedMs;
    uint64_t bytes;
  };
  std::vector<Segment> segments;
  uint64_t total = 0;
  std::error_code error;
  // A folder that cannot be read gives an end iterator, so nothing is listed or deleted.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".mp4") continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Modification time in milliseconds: 20 s and 250000000 ns give 20250.
    const int64_t modified = int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    segments.push_back({entry.path().string(), modified, static_cast<uint64_t>(info.st_size)});
    total += static_cast<uint64_t>(info.st_size);
  }
  std::sort(segments.begin(), segments.end(),
            [](const Segment& a, const Segment& b) { return a.modifiedMs < b.modifiedMs; });
  for (const Segment& segment : segments) {
    // The total shrinks only by files actually removed, so a failed removal still counts toward
    // the size limit when the next, newer file is checked.
    const bool tooBig = limits.maxBytes && total > limits.maxBytes;
    const bool tooOld = limits.maxAgeMs && segment.modifiedMs < nowWallMs - limits.maxAgeMs;
    if (!tooBig && !tooOld) break;  // the rest are newer
    // The list is sorted, so once one file is recent enough to be in use, every later one is too,
    // and the loop stops.
    if (segment.modifiedMs > nowWallMs - activeMs) break;
    std::filesystem::remove(segment.path, error);
    if (!error) {  // deleted, or gone already
      deleted.push_back(segment.path);
      total -= segment.bytes;
    }
  }
  return deleted;
}

}  // namespace tolvik
