// Opens an MP4 file (a recording's segment, an exported clip, or any MP4
// with H.264 or H.265 video) as a replay source: its video packets, turned
// into Annex B access units, fill a replay buffer of their own, timed on the
// file's own timeline from its creation time (the file's modification time
// less its length when it names none), so that the replay player plays it
// as it plays a stream's last minutes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "replay/replay_buffer.h"
#include "replay/replay_memory_pool.h"

namespace tolvik {

// The whole file is read into memory, up to this many bytes.
constexpr size_t kRecordingMemoryCap = size_t{1} << 30;

class OpenedRecording {
 public:
  explicit OpenedRecording(int64_t keepMs);
  OpenedRecording(const OpenedRecording&) = delete;
  OpenedRecording& operator=(const OpenedRecording&) = delete;

  const ReplayBuffer& Buffer() const { return buffer_; }
  ReplayBuffer& Buffer() { return buffer_; }
  // Makes the buffer's next packet arrive at `wallMs`.
  void SetArrival(int64_t wallMs) { arrivalMs_ = wallMs; }

 private:
  int64_t arrivalMs_ = 0;
  ReplayMemoryPool pool_{kRecordingMemoryCap};
  ReplayBuffer buffer_;
};

struct RecordingOpenResult {
  std::unique_ptr<OpenedRecording> recording;  // null on failure
  std::string error;                           // why not, for the user
  size_t packets = 0;
  bool Ok() const { return recording != nullptr; }
};

RecordingOpenResult OpenRecording(const std::string& path);

}  // namespace tolvik
