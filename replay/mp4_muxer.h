// Writes H.264 or H.265 access units (Annex B, as received) to MP4 by stream
// copy through libavformat: a plain file (index at the end, the output must
// seek) or fragmented MP4 (an empty index first, then self-contained
// fragments, appended only; each cut fragment is playable however the
// writing ends).
//
// One thread at a time. Failures come back as values; after one the muxer
// takes nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/compressed_stream_sink.h"

struct AVFormatContext;
struct AVIOContext;

namespace tolvik {

class ByteOutput;

enum class MuxFailure {
  kNone,
  kUnsupportedCodec,  // not H.264 or H.265
  kNoParameterSets,   // nothing to write the sample entry from
  kDiskFull,          // no space (or quota) left
  kWriteFailed,       // another error of the output
  kLibrary,           // libavformat refused
};

struct MuxStatus {
  MuxFailure failure = MuxFailure::kNone;
  std::string text;  // for the log and the user; empty on success
  bool Ok() const { return failure == MuxFailure::kNone; }
};

struct Mp4Track {
  ReplayCodec codec = ReplayCodec::kH264;
  std::vector<uint8_t> parameterSets;  // Annex B: (VPS,) SPS, PPS
  std::vector<uint8_t> firstKeyUnit;   // for the picture size; may be empty
  bool fragmented = false;
};

class Mp4Muxer {
 public:
  explicit Mp4Muxer(ByteOutput& output);
  ~Mp4Muxer();
  Mp4Muxer(const Mp4Muxer&) = delete;
  Mp4Muxer& operator=(const Mp4Muxer&) = delete;

  MuxStatus Begin(const Mp4Track& track);
  // Times in milliseconds; dts rises strictly, pts >= dts.
  MuxStatus Write(const uint8_t* data, size_t size, int64_t ptsMs, int64_t dtsMs,
                  int64_t durationMs, bool key);
  // Fragmented only: writes the samples since the last cut as one fragment
  // and hands every byte to the output. Nothing to cut is no error.
  MuxStatus CutFragment();
  // Writes the rest (the index of a plain file) and flushes.
  MuxStatus End();

  // Output position after the last successful cut or End (fragmented: the
  // end of the last whole fragment).
  int64_t CompleteBytes() const { return completeBytes_; }

 private:
  MuxStatus Failed(MuxFailure failure, const std::string& what, int averror);
  MuxStatus Checked(const std::string& what, int averror);
  friend struct Mp4MuxerIo;

  ByteOutput& output_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  bool fragmented_ = false;
  bool begun_ = false;
  bool pending_ = false;     // samples since the last cut
  MuxStatus failure_;        // the first failure, kept
  int outputErrno_ = 0;      // the output's last error
  int64_t completeBytes_ = 0;
};

}  // namespace tolvik
