/*
 * Writes a slice of replay packets into a clip file through Mp4Muxer. ExportClip opens a temporary
 * file and calls ExportClipTo, which checks the slice, gives the muxer a track description and
 * then feeds it every packet with computed times. ExportClip then syncs, closes and renames the
 * file into place, removing it on any failure. ClipTimes rebases the packet times, and
 * ClipFileName builds a file name from a camera name and a wall-clock time.
 */
#include "replay/clip_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "replay/byte_output.h"
#include "replay/mp4_muxer.h"
#include "replay/nal_scan.h"

namespace tolvik {
namespace {

ExportError FromMux(MuxFailure failure) {
  switch (failure) {
    // Failures without a counterpart of their own become kWriteFailed; the return after the switch
    // covers values outside the enum.
    case MuxFailure::kNone: return ExportError::kNone;
    case MuxFailure::kUnsupportedCodec: return ExportError::kUnsupportedCodec;
    case MuxFailure::kNoParameterSets: return ExportError::kNoParameterSets;
    case MuxFailure::kDiskFull: return ExportError::kDiskFull;
    case MuxFailure::kWriteFailed:
    case MuxFailure::kLibrary: return ExportError::kWriteFailed;
  }
  return ExportError::kWriteFailed;
}

ExportResult Failure(ExportError error, std::string detail) {
  ExportResult result;
  result.error = error;
  result.detail = std::move(detail);
  return result;
}

// Makes the folder entry of a renamed file last.
void SyncFolder(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // An empty parent means the current folder. Errors are ignored, since the file itself is already
  // synced and renamed.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::vector<PacketTimes> ClipTimes(const std::vector<ReplayPacket>& packets, int frameRate) {
  if (packets.empty()) return {};
  // The earliest time becomes 0, not the first packet's, so no packet gets a negative time even
  // when packets are out of order.
  int64_t base = packets[0].mediaMs;
  for (const ReplayPacket& p : packets) base = std::min(base, p.mediaMs);
  std::vector<int64_t> pts;
  pts.reserve(packets.size());
  for (const ReplayPacket& p : packets) pts.push_back(p.mediaMs - base);
  // The default frame duration is in whole milliseconds: 25 fps gives 40 and 30 fps gives 33. A
  // rate of zero or below gives 40.
  return PacketTimer().Assign(pts, frameRate > 0 ? 1000 / frameRate : 40);
}

ExportResult ExportClipTo(const ReplaySlice& slice, ByteOutput& output,
                          const ExportProgress& progress) {
  // A clip must open with a key frame.
  if (slice.packets.empty() || !slice.packets.front().key) {
    return Failure(ExportError::kNoKeyFrame, "no key frame in the range");
  }
  Mp4Track track;
  track.codec = slice.info.codec;
  if (track.codec == ReplayCodec::kOther) {
    return Failure(ExportError::kUnsupportedCodec, "only H.264 and H.265 can be exported");
  }
  const ReplayPacket& first = slice.packets.front();
  if (slice.parameterSets) {
    track.parameterSets = *slice.parameterSets;
  } else {
    ParameterSets found;  // a slice read before any were known: the key frame's own
    found.Take(track.codec, first.data.get(), first.size);
    if (found.Current()) track.parameterSets = *found.Current();
  }
  // The first key unit is copied whole into the track description handed to Begin.
  track.firstKeyUnit.assign(first.data.get(), first.data.get() + first.size);

  Mp4Muxer muxer(output);
  MuxStatus status = muxer.Begin(track);
  if (!status.Ok()) return Failure(FromMux(status.failure), status.text);
  // The times are indexed in step with the packets below.
  const std::vector<PacketTimes> times = ClipTimes(slice.packets, slice.info.frameRate);
  const size_t total = slice.packets.size();
  for (size_t i = 0; i < total; ++i) {
    const ReplayPacket& p = slice.packets[i];
    status = muxer.Write(p.data.get(), p.size, times[i].pts, times[i].dts, times[i].duration, p.key);
    if (!status.Ok()) return Failure(FromMux(status.failure), status.text);
    // Progress runs after each written packet with the count done and the total. Returning false
    // stops before End, so the output is left unfinished.
    if (progress && !progress(i + 1, total)) return Failure(ExportError::kCancelled, "cancelled");
  }
  status = muxer.End();
  if (!status.Ok()) return Failure(FromMux(status.failure), status.text);
  ExportResult result;
  result.packets = total;
  // Example: a last pts of 960 and a duration of 40 give 1000 ms.
  result.durationMs = times.back().pts + times.back().duration;
  return result;
}

ExportResult ExportClip(const ReplaySlice& slice, const std::string& path,
                        const ExportProgress& progress) {
  // Writing goes to "<path>.part", so a clip appears under its final name only once complete.
  const std::string temporary = path + ".part";
  int error = 0;
  std::unique_ptr<ByteOutput> output = CreateFileOutput(temporary, &error);
  if (!output) {
    // ENOSPC and EDQUOT count as a full disk; any other error counts as a write failure.
    return Failure(error == ENOSPC || error == EDQUOT ? ExportError::kDiskFull : ExportError::kWriteFailed,
                   "cannot create " + temporary + ": " + ErrnoText(error));
  }
  ExportResult result = ExportClipTo(slice, *output, progress);
  if (result.Ok()) {
    // Flushing before the rename means the final name points at data already on disk.
    if (const int synced = output->Sync()) {
      result = Failure(synced == ENOSPC || synced == EDQUOT ? ExportError::kDiskFull
                                                            : ExportError::kWriteFailed,
                       "cannot write " + temporary + ": " + ErrnoText(synced));
    }
  }
  // Closes in every case, also after a failure; a close error counts only when nothing failed
  // before.
  const int closed = output->Close();
  if (result.Ok() && closed) {
    result = Failure(ExportError::kWriteFailed, "cannot write " + temporary + ": " + ErrnoText(closed));
  }
  // rename replaces a file already at path.
  if (result.Ok() && std::rename(temporary.c_str(), path.c_str()) != 0) {
    result = Failure(ExportError::kWriteFailed, "cannot rename to " + path + ": " + ErrnoText(errno));
  }
  if (!result.Ok()) {
    // Any failure removes the temporary file; a failure of the removal itself is ignored.
    std::remove(temporary.c_str());
    return result;
  }
  // Syncs the folder so that the rename itself reaches the disk.
  SyncFolder(path);
  result.path = path;
  return result;
}

std::string ClipFileName(const std::string& cameraName, int64_t wallMs, const std::string& extension) {
  std::string name;
  for (unsigned char c : cameraName) {
    // Control bytes, DEL and the nine characters listed become "_". Bytes from 0x80 up stay, so
    // UTF-8 passes through.
    const bool unsafe = c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
    name.push_back(unsafe ? '_' : static_cast<char>(c));
  }
  // No hidden files, no "." or "..", no names ending in a dot or space.
  const size_t lead = name.find_first_not_of(". ");
  // Example: "../cam 1." becomes ".._cam 1." above, "_cam 1." here, and "_cam 1" after the
  // trailing trim below.
  name.erase(0, lead == std::string::npos ? name.size() : lead);
  constexpr size_t kLongest = 80;
  if (name.size() > kLongest) {
    // If byte 80 is a continuation byte, the cut moves back to the start of its character, so no
    // character is split.
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // UTF-8 boundary
    name.resize(cut);
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // A name made only of dots and spaces, or an empty one, falls back to "camera".
  if (name.empty()) name = "camera";

  const time_t seconds = static_cast<time_t>(wallMs / 1000);
  struct tm local {};
  // Local time in whole seconds, with the milliseconds dropped; the result reads
  // name_year-month-day_hour-minute-second.extension.
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
  return name + "_" + stamp + "." + extension;
}

}  // namespace tolvik
