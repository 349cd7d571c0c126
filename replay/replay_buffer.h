// The last minutes of one stream's compressed video, as received, cut at key
// frames, for instant replay and clip export.
//
// One per stream; it is the stream's CompressedStreamSink (fed on the
// stream's receive thread) and is read from any thread (the window, an export
// thread). Packets are kept in key-frame groups; a group goes when the group
// after it starts before the kept span (so the span is always covered), or
// when the shared memory pool is over its limit. Readers get shared,
// immutable packets: a group dropped while a reader holds it lives on until
// the reader lets go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "protocol/compressed_stream_sink.h"
#include "replay/media_timeline.h"
#include "replay/nal_scan.h"
#include "replay/replay_packet.h"

namespace tolvik {

class ReplayMemoryPool;

// Milliseconds since 1970; the system clock unless a test gives its own.
using WallClock = std::function<int64_t()>;
int64_t SystemWallMs();

// Why a stream has no replay: its codec is neither H.264 nor H.265 (MJPEG).
inline constexpr char kReplayUnsupportedText[] =
    "replay, export and recording need H.264 or H.265; this camera's MJPEG stream is not kept";

// Bytes a kept packet costs beyond its payload (its record and allocation).
constexpr size_t kReplayPacketOverhead = sizeof(ReplayPacket) + 48;

struct ReplaySpan {
  int64_t firstWallMs = 0;  // the oldest kept key frame's arrival
  int64_t lastWallMs = 0;   // the newest packet's arrival
  size_t packets = 0;
  size_t groups = 0;
  bool Empty() const { return packets == 0; }
};

class ReplayBuffer final : public CompressedStreamSink {
 public:
  ReplayBuffer(ReplayMemoryPool& pool, int64_t keepMs, WallClock clock = SystemWallMs);
  ~ReplayBuffer() override;
  ReplayBuffer(const ReplayBuffer&) = delete;
  ReplayBuffer& operator=(const ReplayBuffer&) = delete;

  // CompressedStreamSink (the receive thread).
  void OnDescription(const CompressedStreamInfo& info) override;
  void OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) override;
  void OnEnd() override;

  // Readers (any thread).
  // The stream's description as last told (kOther: nothing is kept).
  CompressedStreamInfo Info() const;
  size_t MemoryBytes() const;
  ReplaySpan Span() const;
  // From the key frame at or before `fromWallMs` (the oldest one when it is
  // earlier than everything kept) up to the last packet that arrived at or
  // before `toWallMs`. Empty when nothing kept arrived by `toWallMs`.
  ReplaySlice Read(int64_t fromWallMs, int64_t toWallMs) const;
  // The last `ms` milliseconds before the newest packet, from the key frame
  // before them.
  ReplaySlice ReadLast(int64_t ms) const;

 private:
  friend class ReplayMemoryPool;
  struct Group {
    std::shared_ptr<const std::vector<uint8_t>> parameterSets;
    std::vector<ReplayPacket> packets;
    size_t bytes = 0;
  };
  // For the pool (its lock held): the oldest group's start; drops it.
  bool OldestGroupStart(int64_t& wallMs) const;
  size_t DropOldestGroup();
  // Below: this buffer's lock held.
  int64_t DropExpired(int64_t nowMs);
  int64_t DropAll();

  ReplayMemoryPool& pool_;
  const int64_t keepMs_;
  const WallClock clock_;

  mutable std::mutex mutex_;
  CompressedStreamInfo info_;
  ParameterSets parameterSets_;
  std::deque<Group> groups_;
  bool groupOpen_ = false;    // the newest group may take more packets
  MediaTimeline timeline_;
  size_t memory_ = 0;
};

}  // namespace tolvik
