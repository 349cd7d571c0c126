// Keeps a recordings folder within its limits: the oldest segments (by their
// modification time) are deleted while the folder's segments together are
// larger than the size limit, or older than the age limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvik {

struct RetentionLimits {
  uint64_t maxBytes = 0;  // 0: no size limit
  int64_t maxAgeMs = 0;   // 0: no age limit
};

// Applies the limits to the folder's "*.mp4" files (not its subfolders).
// Files modified within the last `activeMs` before `nowWallMs` are being
// written (by this or another recorder) and stay. Returns the deleted paths.
std::vector<std::string> ApplyRetention(const std::string& folder, const RetentionLimits& limits,
                                        int64_t nowWallMs, int64_t activeMs = 5'000);

}  // namespace tolvik
