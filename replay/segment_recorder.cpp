/*
 * Takes packets from the receive thread through a queue and writes them, on a writer thread of its
 * own, as fragmented MP4 segments. OnDescription, OnPacket and OnEnd turn calls into Items under
 * the mutex. Run swaps the whole queue out, handles the items without the lock, and cuts a
 * fragment once fragmentMs has passed. HandlePacket starts and finishes segments at key frames and
 * gathers samples in pending_ until Cut hands them to the muxer. Fail cuts the file back to its
 * last whole fragment and marks the recorder failed; after that, every item is ignored.
 */
#include "replay/segment_recorder.h"

#include <chrono>
#include <filesystem>

#include "replay/clip_export.h"
#include "replay/mp4_muxer.h"

namespace tolvik {
namespace {

// Steady time for the fragment and sync intervals, unaffected by changes to the wall clock.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// At most one flush to the disk itself a second: the kernel has the bytes
// of every fragment at once (a killed process loses nothing written), the
// disk gets them within a second (a power loss).
constexpr int64_t kSyncIntervalMs = 1'000;

}  // namespace

SegmentRecorder::SegmentRecorder(RecorderOptions options) : options_(std::move(options)) {
  // The thread starts in the body, after every member has been initialized.
  writer_ = std::thread([this] { Run(); });
}

SegmentRecorder::~SegmentRecorder() { Stop(); }

void SegmentRecorder::Stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Set under the lock so Run's wait predicate sees it; Run still writes what is already queued
    // before it ends.
    stopping_ = true;
  }
  wake_.notify_one();
  // joinable covers the second call, from the destructor after an explicit Stop.
  if (writer_.joinable()) writer_.join();
}

RecorderStatus SegmentRecorder::Status() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return status_;
}

void SegmentRecorder::Push(Item item) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // After Stop or a failure, the item is dropped.
    if (stopping_ || status_.state != RecorderState::kRecording) return;
    queuedBytes_ += item.bytes.size();
    queue_.push_back(std::move(item));
  }
  wake_.notify_one();
}

void SegmentRecorder::OnDescription(const CompressedStreamInfo& info) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // OnPacket reads codec_ on the receive thread to recognize key frames, so it changes here at
    // once rather than when the writer reaches the description.
    codec_ = info.codec;
  }
  Item item;
  item.kind = Item::Kind::kDescription;
  item.info = info;
  Push(std::move(item));
}

void SegmentRecorder::OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) {
  if (!data || size == 0) return;
  Item item;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (stopping_ || status_.state != RecorderState::kRecording) return;
    item.key = IsKeyAccessUnit(codec_, data, size);
    // After an overflow, everything up to the next key frame is dropped and counted, since a
    // picture without its references would not decode.
    if (waitForKey_ && !item.key) {
      ++status_.packetsDropped;
      return;
    }
    waitForKey_ = false;
    // queuedBytes_ is reset to 0 whenever Run takes the queue. With a 64 MiB limit and 63.9 MiB
    // queued, a 200 KiB packet is dropped before it is copied.
    if (queuedBytes_ + size > options_.queueLimitBytes) {
      // The disk does not keep up: drop up to the next key frame, so what
      // is written still decodes.
      waitForKey_ = true;
      ++status_.packetsDropped;
      return;
    }
  }
  // The copy is made outside the lock, and Push checks the state again.
  item.bytes.assign(data, data + size);
  item.timeStamp = timeStampMs;
  // Stamped on the receive thread, so it is the arrival time, not the write time.
  item.wallMs = options_.clock();
  Push(std::move(item));
}

void SegmentRecorder::OnEnd() {
  Item item;
  item.kind = Item::Kind::kEnd;
  Push(std::move(item));
}

void SegmentRecorder::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Waking at least every quarter fragment (never under 10 ms) lets the fragment timer fire when
    // no packets come; fragmentMs 1000 gives 250 ms.
    const int64_t wait = std::max<int64_t>(10, options_.fragmentMs / 4);
    wake_.wait_for(lock, std::chrono::milliseconds(wait),
                   [this] { return stopping_ || !queue_.empty(); });
    std::deque<Item> items;
    items.swap(queue_);
    queuedBytes_ = 0;
    // Read together with the swap: the loop ends only after a pass taken while stopping finds the
    // queue empty, so late items are still handled.
    const bool stopping = stopping_;
    lock.unlock();
    for (Item& item : items) Handle(item);
    // A time-based cut, so a stream with long key-frame intervals still reaches the file every
    // fragmentMs.
    if (muxer_ && !pending_.empty() && SteadyMs() - lastCutSteadyMs_ >= options_.fragmentMs) Cut();
    lock.lock();
    if (stopping && queue_.empty()) break;
  }
  lock.unlock();
  // Finished without the lock, since FinishSegment, Fail and Status take it themselves.
  FinishSegment();
  lock.lock();
  // A failed recorder stays kFailed.
  if (status_.state == RecorderState::kRecording) status_.state = RecorderState::kStopped;
}

void SegmentRecorder::Handle(Item& item) {
  // Once failed, every later item is ignored.
  if (failed_) return;
  switch (item.kind) {
    case Item::Kind::kDescription:
      // A codec change closes the segment and forgets the old parameter sets, which cannot
      // describe the new stream.
      if (item.info.codec != info_.codec) {
        FinishSegment();
        parameterSets_.Clear();
      }
      info_ = item.info;
      return;
    case Item::Kind::kEnd:
      // The next attempt starts a segment of its own at its first key frame.
      FinishSegment();
      timeline_.Break();
      return;
    case Item::Kind::kPacket:
      HandlePacket(item);
      return;
  }
}

void SegmentRecorder::HandlePacket(Item& item) {
  // Parameter sets in the packet are taken first, so a key frame that brings new ones can end the
  // old segment and start the new one with them.
  parameterSets_.Take(info_.codec, item.bytes.data(), item.bytes.size());
  const int64_t mediaMs = timeline_.Next(item.timeStamp, item.wallMs);
  // A key frame ends the segment once segmentMs of wall time has passed, or when Current() is a
  // different object than the segment's sets. Started at wall 1000 with segmentMs 600000, the
  // segment ends at the first key frame at or after 601000.
  if (muxer_ && item.key &&
      (item.wallMs - segmentStartWallMs_ >= options_.segmentMs ||
       parameterSets_.Current() != segmentSets_)) {
    FinishSegment();
  }
  if (!muxer_) {
    if (!item.key) return;  // a segment starts at a key frame
    if (!StartSegment(item.wallMs, item.bytes)) return;
    // Times in a segment count from its first key frame, which gets 0.
    segmentBaseMs_ = mediaMs;
  } else if (item.key && !Cut()) {
    return;  // every fragment starts at a key frame
  }
  pending_.push_back({std::move(item.bytes), mediaMs - segmentBaseMs_, item.key});
}

bool SegmentRecorder::StartSegment(int64_t wallMs, const std::vector<uint8_t>& keyUnit) {
  // This ends recording for good, as failed_ stops every later item.
  if (info_.codec == ReplayCodec::kOther) {
    Fail("only H.264 and H.265 streams can be recorded", false);
    return false;
  }
  // Not a failure: the next key frame tries again.
  if (!parameterSets_.Current()) return false;  // wait for a key frame with them
  std::error_code error;
  std::filesystem::create_directories(options_.folder, error);
  if (error) {
    Fail("cannot make the folder " + options_.folder + ": " + error.message(),
         error == std::errc::no_space_on_device);
    return false;
  }
  // Runs before the new file exists; recently modified files stay (5 s by default).
  ApplyRetention(options_.folder, options_.retention, options_.clock());

  // Two segments in one second (a stream that came back) get a number.
  const std::string name = ClipFileName(options_.cameraName, wallMs, "mp4");
  std::string path = options_.folder + "/" + name;
  // A name ending in .mp4 that is taken becomes the same name with -2 before .mp4, then -3; substr
  // strips the four characters of ".mp4".
  for (int n = 2; std::filesystem::exists(path, error); ++n) {
    path = options_.folder + "/" + name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".mp4";
  }
  int openError = 0;
  output_ = options_.openOutput(path, &openError);
  if (!output_) {
    Fail("cannot create " + path + ": " + ErrnoText(openError),
         openError == ENOSPC || openError == EDQUOT);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    status_.currentSegment = path;
    status_.segments.push_back(path);
  }
  Mp4Track track;
  track.codec = info_.codec;
  // segmentSets_ keeps the pointer that HandlePacket compares to detect new parameter sets.
  segmentSets_ = parameterSets_.Current();
  track.parameterSets = *segmentSets_;
  track.firstKeyUnit = keyUnit;
  track.fragmented = true;
  segmentFragments_ = 0;
  muxer_ = std::make_unique<Mp4Muxer>(*output_);
  const MuxStatus status = muxer_->Begin(track);
  if (!status.Ok()) {
    Fail("cannot write " + path + ": " + status.text, status.failure == MuxFailure::kDiskFull);
    return false;
  }
  // Each segment gets a fresh timer, since its times start again from 0.
  timer_ = PacketTimer();
  segmentStartWallMs_ = wallMs;
  lastCutSteadyMs_ = SteadyMs();
  return true;
}

bool SegmentRecorder::Cut() {
  lastCutSteadyMs_ = SteadyMs();
  // Without a muxer the result is false. With nothing pending, the cut succeeds and only restarts
  // the interval.
  if (!muxer_ || pending_.empty()) return muxer_ != nullptr;
  std::vector<int64_t> pts;
  pts.reserve(pending_.size());
  for (const Pending& p : pending_) pts.push_back(p.mediaMs);
  // The nominal frame interval for the timer: 30 fps gives 33 ms, and an unknown rate gives 40 ms.
  const int64_t interval = info_.frameRate > 0 ? 1000 / info_.frameRate : 40;
  const std::vector<PacketTimes> times = timer_.Assign(pts, interval);
  MuxStatus status;
  for (size_t i = 0; i < pending_.size() && status.Ok(); ++i) {
    const Pending& p = pending_[i];
    status = muxer_->Write(p.bytes.data(), p.bytes.size(), times[i].pts, times[i].dts,
                           times[i].duration, p.key);
  }
  if (status.Ok()) status = muxer_->CutFragment();
  // Syncs at most once per kSyncIntervalMs. A sync error becomes a mux failure, with ENOSPC or
  // EDQUOT counted as a full disk.
  if (status.Ok() && SteadyMs() - lastSyncSteadyMs_ >= kSyncIntervalMs) {
    lastSyncSteadyMs_ = SteadyMs();
    if (const int error = output_->Sync()) {
      status.failure = error == ENOSPC || error == EDQUOT ? MuxFailure::kDiskFull : MuxFailure::kWriteFailed;
      status.text = ErrnoText(error);
    }
  }
  const size_t written = pending_.size();
  // Pending samples are cleared whether or not the writes succeeded.
  pending_.clear();
  if (status.Ok()) ++segmentFragments_;
  if (!status.Ok()) {
    // Status() takes the mutex, which is free here because Cut runs on the writer thread without
    // it.
    Fail("cannot write " + Status().currentSegment + ": " + status.text,
         status.failure == MuxFailure::kDiskFull);
    return false;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  status_.packetsWritten += written;
  return true;
}

void SegmentRecorder::FinishSegment() {
  if (!muxer_) return;
  // When the final cut fails, Fail has already reset the muxer, and the check below returns.
  if (Cut()) {
    const MuxStatus status = muxer_->End();
    if (!status.Ok()) {
      Fail("cannot finish " + Status().currentSegment + ": " + status.text,
           status.failure == MuxFailure::kDiskFull);
      return;
    }
    // The finished segment goes to the disk at once instead of waiting for the sync interval.
    output_->Sync();
  }
  if (!muxer_) return;  // Fail closed it
  // CompleteBytes counts whole fragments only; that is what bytesWritten adds up.
  const uint64_t bytes = static_cast<uint64_t>(muxer_->CompleteBytes());
  muxer_.reset();
  output_->Close();
  output_.reset();
  std::lock_guard<std::mutex> guard(mutex_);
  status_.bytesWritten += bytes;
  status_.currentSegment.clear();
}

void SegmentRecorder::Fail(const std::string& what, bool diskFull) {
  failed_ = true;
  pending_.clear();
  uint64_t bytes = 0;
  if (muxer_ && output_) {
    // Back to the last whole fragment: the segment ends cleanly.
    bytes = static_cast<uint64_t>(muxer_->CompleteBytes());
    output_->Truncate(muxer_->CompleteBytes());
  }
  muxer_.reset();
  const bool opened = output_ != nullptr;
  if (output_) output_->Close();
  output_.reset();
  std::lock_guard<std::mutex> guard(mutex_);
  // A segment that was opened but never got a fragment is deleted and forgotten. segments.back()
  // is that segment, since StartSegment records the path right after opening it.
  if (opened && segmentFragments_ == 0 && !status_.segments.empty()) {
    // Not one picture in it: no segment at all.
    std::error_code ignored;
    std::filesystem::remove(status_.segments.back(), ignored);
    status_.segments.pop_back();
  }
  status_.state = RecorderState::kFailed;
  status_.diskFull = diskFull;
  status_.error = (diskFull ? "Recording stopped: the disk is full (" : "Recording stopped (") + what + ")";
  status_.bytesWritten += bytes;
  status_.currentSegment.clear();
  // With the state no longer kRecording, Push and OnPacket accept nothing more.
  queue_.clear();
  queuedBytes_ = 0;
}

}  // namespace tolvik
