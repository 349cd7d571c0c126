// A stretch of a replay buffer to an MP4 file by stream copy: the packets'
// bytes unchanged (as length-prefixed units, as MP4 stores them), their time
// stamps from the stream's own, the sample entry from its parameter sets.
// The file is written under a temporary name in the same folder and renamed
// when complete, so a file of the final name is always whole.
//
// Blocking: run it on a thread of its own (the window shows the progress).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "replay/packet_timer.h"
#include "replay/replay_packet.h"

namespace tolvik {

class ByteOutput;

enum class ExportError {
  kNone,
  kNoKeyFrame,        // the range holds no picture to start from
  kUnsupportedCodec,  // not H.264 or H.265
  kNoParameterSets,
  kDiskFull,
  kWriteFailed,       // the file cannot be made, written or renamed
  kCancelled,
};

struct ExportResult {
  ExportError error = ExportError::kNone;
  std::string detail;  // what failed, for the log and the user
  std::string path;    // the finished file
  size_t packets = 0;
  int64_t durationMs = 0;
  bool Ok() const { return error == ExportError::kNone; }
};

// Told after each packet; false cancels (the temporary file goes).
using ExportProgress = std::function<bool(size_t done, size_t total)>;

// Times (ms) of a clip's packets, the first picture shown at 0 (see
// PacketTimer).
std::vector<PacketTimes> ClipTimes(const std::vector<ReplayPacket>& packets, int frameRate);

ExportResult ExportClip(const ReplaySlice& slice, const std::string& path,
                        const ExportProgress& progress = {});
// The same into an output the caller made (nothing renamed).
ExportResult ExportClipTo(const ReplaySlice& slice, ByteOutput& output,
                          const ExportProgress& progress = {});

// A file name for a clip or segment of a camera from a wall-clock time:
// "NAME_YYYY-MM-DD_HH-MM-SS.EXT" in local time. The camera's name loses what
// a file system or a shell would trip on (separators, control characters,
// leading dots), and is cut to 80 bytes on a UTF-8 boundary; an empty name
// is "camera".
std::string ClipFileName(const std::string& cameraName, int64_t wallMs, const std::string& extension);

}  // namespace tolvik
