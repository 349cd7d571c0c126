// Records one stream to disk as fragmented MP4 segments (stream copy), named
// by camera and start time, in a folder.
//
// It is the stream's CompressedStreamSink: the receive thread only copies
// each packet into a bounded queue; the recorder's own writer thread muxes
// and writes. A segment starts at a key frame; the next one starts at the
// first key frame after the segment length (or after the stream ended or
// changed its parameter sets). Every key frame, and at least every
// `fragmentMs`, the samples so far go to the file as one self-contained
// fragment, so a killed process loses at most that much. A write failure
// (a full disk) stops the recording: the segment is cut back to its last
// whole fragment, so every segment on disk plays, and Status() says why.
// The folder's retention limits are applied whenever a segment starts.
//
// Lifetime: made by the stream's owner, stopped (or destroyed) before the
// stream lets go of it. Status() from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "replay/byte_output.h"
#include "protocol/compressed_stream_sink.h"
#include "replay/media_timeline.h"
#include "replay/nal_scan.h"
#include "replay/packet_timer.h"
#include "replay/replay_buffer.h"
#include "replay/retention.h"

namespace tolvik {

class Mp4Muxer;

struct RecorderOptions {
  std::string folder;      // made when missing
  std::string cameraName;  // for the segments' names
  int64_t segmentMs = 10 * 60'000;
  int64_t fragmentMs = 1'000;
  RetentionLimits retention;
  size_t queueLimitBytes = 64u << 20;  // beyond it (a disk too slow) packets are dropped
  WallClock clock = SystemWallMs;
  // Makes a segment's output; a file unless a test fails on cue.
  std::function<std::unique_ptr<ByteOutput>(const std::string& path, int* error)> openOutput =
      CreateFileOutput;
};

enum class RecorderState { kRecording, kStopped, kFailed };

struct RecorderStatus {
  RecorderState state = RecorderState::kRecording;
  std::string error;           // why it failed, for the user and the log
  bool diskFull = false;
  std::string currentSegment;  // path; empty between segments
  std::vector<std::string> segments;  // every segment started, oldest first
  uint64_t bytesWritten = 0;   // whole fragments in all segments
  uint64_t packetsWritten = 0;
  uint64_t packetsDropped = 0; // the queue was full
};

class SegmentRecorder final : public CompressedStreamSink {
 public:
  explicit SegmentRecorder(RecorderOptions options);
  ~SegmentRecorder() override;
  SegmentRecorder(const SegmentRecorder&) = delete;
  SegmentRecorder& operator=(const SegmentRecorder&) = delete;

  // CompressedStreamSink (the receive thread; never waits on the disk).
  void OnDescription(const CompressedStreamInfo& info) override;
  void OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) override;
  void OnEnd() override;

  // Writes what is queued, finishes the segment and ends the writer thread.
  void Stop();
  RecorderStatus Status() const;

 private:
  struct Item {
    enum class Kind { kDescription, kPacket, kEnd } kind = Kind::kPacket;
    CompressedStreamInfo info;
    std::vector<uint8_t> bytes;
    uint32_t timeStamp = 0;
    int64_t wallMs = 0;
    bool key = false;
  };
  struct Pending {
    std::vector<uint8_t> bytes;
    int64_t mediaMs = 0;
    bool key = false;
  };

  void Push(Item item);
  void Run();
  void Handle(Item& item);
  void HandlePacket(Item& item);
  bool StartSegment(int64_t wallMs, const std::vector<uint8_t>& keyUnit);
  void FinishSegment();
  bool Cut();
  void Fail(const std::string& what, bool diskFull);

  const RecorderOptions options_;

  // Shared with the receive thread and readers.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  size_t queuedBytes_ = 0;
  bool stopping_ = false;
  bool waitForKey_ = false;     // the queue overflowed: drop until a key frame
  ReplayCodec codec_ = ReplayCodec::kH264;
  RecorderStatus status_;

  // The writer thread's own.
  CompressedStreamInfo info_;
  ParameterSets parameterSets_;
  MediaTimeline timeline_;
  std::unique_ptr<ByteOutput> output_;
  std::unique_ptr<Mp4Muxer> muxer_;
  PacketTimer timer_;
  std::shared_ptr<const std::vector<uint8_t>> segmentSets_;
  int64_t segmentStartWallMs_ = 0;
  int64_t segmentBaseMs_ = 0;
  int64_t lastSyncSteadyMs_ = 0;
  int64_t lastCutSteadyMs_ = 0;
  std::vector<Pending> pending_;
  int segmentFragments_ = 0;
  bool failed_ = false;

  std::thread writer_;
};

}  // namespace tolvik
