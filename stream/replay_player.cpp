/*
 * Plays pictures from a ReplayBuffer on its own thread, driven by commands that any thread may
 * post. Seek, Play, Pause, Step and SetSpeed only queue a command; Run applies queued commands in
 * order, then shows the next packet once a clock anchored at (anchorMono_, anchorWall_) and scaled
 * by speed_ reaches that packet's wall time. decodedIndex_ tracks where the play decoder stands,
 * so a later picture decodes on from there instead of from the key frame. A far seek can be shown
 * at once by the jump decoder while CatchUpStep brings the play decoder up to it, and DecodeAhead
 * decodes the next picture before it is due. mutex_ guards the queue, stop flag and position_; the
 * other state is used only on the player thread.
 */
#include "stream/replay_player.h"

#include <algorithm>
#include <chrono>

#include "platform/kernel.h"

namespace tolvik {
namespace {

// After the newest picture, Run waits this long, or until a command arrives, before it calls
// Refresh again.
constexpr int kEndPollMs = 40;  // at the newest picture: how often to look for more
// A jump fewer units than this past the play decoder's place decodes on there
// rather than from the key frame on the jump decoder.
constexpr size_t kDecodeOnUnits = 4;

// Any codec other than H.265 is decoded as H.264.
VideoCodec DecoderCodec(ReplayCodec codec) {
  return codec == ReplayCodec::kH265 ? VideoCodec::kH265 : VideoCodec::kH264;
}

// The index in `slice` of the packet whose bytes are `data`.
long IndexOf(const ReplaySlice& slice, const uint8_t* data) {
  // Compares by pointer, so a packet is found in another slice only when both slices share its
  // bytes; returns -1 otherwise.
  for (size_t i = 0; i < slice.packets.size(); ++i) {
    if (slice.packets[i].data.get() == data) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

ReplayPlayer::ReplayPlayer(const ReplayBuffer& buffer, ReplayView& view, int decoderThreads)
    : buffer_(buffer), view_(view) {
  decoder_.SetThreads(decoderThreads);
  // One thread (many players side by side) gains nothing from frame threads.
  useJumpDecoder_ = decoderThreads != 1;
  jumpDecoder_.SetThreads(decoderThreads);
  jumpDecoder_.SetFrameThreads(true);
  // Started last, so the decoders are set up before Run can use them.
  thread_ = std::thread([this] { Run(); });
}

ReplayPlayer::~ReplayPlayer() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Setting stop_ under the lock means Run cannot miss it between its check and its wait.
    stop_ = true;
  }
  wake_.notify_all();
  // Blocks until Run sees stop_, so a command or decode in progress finishes first.
  thread_.join();
}

void ReplayPlayer::Seek(int64_t wallMs) { Post({Command::kSeek, wallMs}); }
void ReplayPlayer::Play() { Post({Command::kPlay}); }
void ReplayPlayer::Pause() { Post({Command::kPause}); }
void ReplayPlayer::Step(int delta) { Post({Command::kStep, 0, delta}); }
void ReplayPlayer::SetSpeed(double speed) { Post({Command::kSpeed, 0, 0, speed}); }

ReplayPosition ReplayPlayer::Position() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return position_;
}

void ReplayPlayer::Post(const Command& command) {
  Command posted = command;
  // The time of posting, not of applying, anchors the clock, so a command that waited in the queue
  // does not shift playback.
  posted.postedMono = MonotonicMs();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    commands_.push_back(posted);
  }
  wake_.notify_all();
}

void ReplayPlayer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto woken = [this] { return stop_ || !commands_.empty(); };
  while (!stop_) {
    // Queued commands go before any decoding; the lock is dropped while one is applied, so posting
    // never waits on a decode.
    if (!commands_.empty()) {
      const Command command = commands_.front();
      commands_.pop_front();
      lock.unlock();
      Apply(command, command.postedMono);
      lock.lock();
      continue;
    }
    // One catch-up packet per pass, so commands can cut in between packets.
    if (catchUpIndex_ >= 0) {
      lock.unlock();
      CatchUpStep();
      lock.lock();
      continue;
    }
    // Paused, or nothing shown yet: sleep until a command or stop.
    if (!playing_ || !haveShown_) {
      wake_.wait(lock, woken);
      continue;
    }
    lock.unlock();
    // Past the slice's end, Refresh looks for newer packets in the buffer.
    const bool more = nextIndex_ < slice_.packets.size() || Refresh();
    lock.lock();
    position_.atEnd = !more;
    if (!more) {
      wake_.wait_for(lock, std::chrono::milliseconds(kEndPollMs), woken);
      continue;
    }
    // For example, anchorWall_ 10000, a packet at wallMs 12000 and speed 2 give anchorMono_ +
    // 1000.
    const int64_t due =
        anchorMono_ +
        static_cast<int64_t>((slice_.packets[nextIndex_].wallMs - anchorWall_) / speed_);
    const int64_t now = MonotonicMs();
    if (now < due) {
      // The next picture is decoded while it is not due yet, so that it is
      // shown on time even when the processors are busy.
      if (aheadIndex_ != static_cast<long>(nextIndex_) &&
          decodedIndex_ == static_cast<long>(shownIndex_) && nextIndex_ == shownIndex_ + 1) {
        lock.unlock();
        DecodeAhead(nextIndex_);
        lock.lock();
        continue;
      }
      // The woken predicate lets a command or stop end the wait early.
      wake_.wait_for(lock, std::chrono::milliseconds(due - now), woken);
      continue;
    }
    lock.unlock();
    ShowIndex(nextIndex_);
    lock.lock();
  }
}

void ReplayPlayer::DecodeAhead(size_t index) {
  const ReplayPacket& packet = slice_.packets[index];
  // Recorded even when no picture comes out, since the decoder has consumed this packet either
  // way.
  decodedIndex_ = static_cast<long>(index);
  const bool picture =
      decoder_.DecodePicture(packet.data.get(), static_cast<int>(packet.size)) == 1 &&
      decoder_.HasPicture();
  // Without a picture it is passed over as ShowIndex would (nothing drawn).
  aheadIndex_ = static_cast<long>(index);
  aheadHasPicture_ = picture;
}

void ReplayPlayer::PresentAhead() {
  const size_t index = static_cast<size_t>(aheadIndex_);
  // Cleared first, since the index is taken and the picture is being used now.
  aheadIndex_ = -1;
  const ReplayPacket& packet = slice_.packets[index];
  if (aheadHasPicture_) {
    const int length = static_cast<int>(packet.size);
    const DecodedFrame frame{
        decoder_,         packet.timeStamp, packet.data.get(),        length,
        packet.timeStamp, description_,     decoder_.Picture().width, decoder_.Picture().height};
    view_.OnReplayFrame(frame, packet.wallMs);
  }
  shownIndex_ = index;
  nextIndex_ = index + 1;
  std::lock_guard<std::mutex> guard(mutex_);
  position_.wallMs = packet.wallMs;
  ++position_.shown;
}

void ReplayPlayer::Apply(const Command& command, int64_t nowMono) {
  switch (command.kind) {
    case Command::kSeek: {
      // Reads from the asked moment to the end; an empty result ignores the seek and leaves the
      // current picture.
      ReplaySlice slice = buffer_.Read(command.wallMs, INT64_MAX);
      if (slice.Empty()) break;
      // The decoder's place in the new slice: a jump forward within its
      // key-frame group (a drag along the timeline) decodes on from there.
      const long decoded =
          decodedIndex_ >= 0 && static_cast<size_t>(decodedIndex_) < slice_.packets.size()
              ? IndexOf(slice, slice_.packets[decodedIndex_].data.get())
              : -1;
      slice_ = std::move(slice);
      // Both indexes point into the old slice.
      catchUpIndex_ = -1;
      aheadIndex_ = -1;
      decoder_.SetCodec(DecoderCodec(slice_.info.codec));
      jumpDecoder_.SetCodec(DecoderCodec(slice_.info.codec));
      // Rebuilt from the slice's info for every frame handed to the view.
      description_ = SystemPacket{};
      description_.codec = DecoderCodec(slice_.info.codec);
      description_.width = static_cast<uint16_t>(slice_.info.width);
      description_.height = static_cast<uint16_t>(slice_.info.height);
      description_.frameRate = static_cast<int8_t>(slice_.info.frameRate);
      description_.live = true;
      // The last packet at or before the moment, or 0 when all are later; for packets at 1000,
      // 1040 and 1080, a seek to 1050 gives 1.
      size_t index = 0;
      for (size_t i = 0; i < slice_.packets.size() && slice_.packets[i].wallMs <= command.wallMs;
           ++i) {
        index = i;
      }
      decodedIndex_ = decoded;
      // The nearest key frame at or before index, or 0 if there is none.
      size_t key = index;
      while (key > 0 && !slice_.packets[key].key) --key;
      // For example, key 10 and decoded 12: index 14 is 2 ahead and decodes on, while index 17 is
      // 5 ahead and goes to the jump decoder.
      const bool decodeOn = decoded >= static_cast<long>(key) &&
                            static_cast<long>(index) >= decoded &&
                            index - static_cast<size_t>(decoded) < kDecodeOnUnits;
      // The play decoder shows the picture when no jump decoder is used, when decoding on, when
      // index is at most one past the key frame, or when the jump yields no picture.
      if (!useJumpDecoder_ || decodeOn || index - key < 2 || !JumpToIndex(index, key)) {
        ShowIndex(index);
      }
      // The clock at the moment asked for (or the oldest kept picture, when
      // the moment is earlier than the buffer).
      Anchor(nowMono, haveShown_ ? std::max(command.wallMs, slice_.packets[shownIndex_].wallMs)
                                 : command.wallMs);
      break;
    }
    case Command::kPlay:
      // Play before any seek starts at the oldest kept packet; with an empty buffer nothing
      // changes and playing_ stays as it was.
      if (!haveShown_) {
        const ReplaySpan span = buffer_.Span();
        if (span.Empty()) break;
        Apply({Command::kSeek, span.firstWallMs}, nowMono);
      }
      // The clock goes on from where it stopped.
      if (!playing_) Anchor(nowMono, anchorWall_);
      playing_ = true;
      break;
    case Command::kPause:
      // Freezes the clock at the wall time reached, so the next Play goes on from there.
      if (playing_) Anchor(nowMono, ClockWall(nowMono));
      playing_ = false;
      break;
    case Command::kStep:
      playing_ = false;
      if (!haveShown_) break;
      if (command.delta > 0) {
        // A step forward at the slice's end first pulls in newer packets; a step back at its start
        // first pulls in older ones.
        if (nextIndex_ < slice_.packets.size() || Refresh()) ShowIndex(nextIndex_);
      } else if (command.delta < 0) {
        if (shownIndex_ > 0 || ReachBack()) ShowIndex(shownIndex_ - 1);
      }
      // The clock restarts at the shown picture, so a following Play goes on from it.
      if (haveShown_) Anchor(nowMono, slice_.packets[shownIndex_].wallMs);
      break;
    case Command::kSpeed:
      // Anchoring first keeps the wall time reached so far, so only time after now runs at the new
      // speed.
      Anchor(nowMono, playing_ ? ClockWall(nowMono) : anchorWall_);
      speed_ = std::clamp(command.speed, kReplaySlowest, kReplayFastest);
      break;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  position_.playing = playing_;
  position_.speed = speed_;
  if (!playing_) position_.atEnd = false;
}

int64_t ReplayPlayer::ClockWall(int64_t mono) const {
  // For example, anchorWall_ 5000 and 300 since the anchor at speed 0.5 give 5150.
  return anchorWall_ + static_cast<int64_t>(static_cast<double>(mono - anchorMono_) * speed_);
}

void ReplayPlayer::Anchor(int64_t nowMono, int64_t wallMs) {
  anchorMono_ = nowMono;
  anchorWall_ = wallMs;
}

bool ReplayPlayer::Refresh() {
  if (!haveShown_) return false;
  aheadIndex_ = -1;
  const ReplayPacket& shown = slice_.packets[shownIndex_];
  // Rereads from the shown picture on and finds it again, so the indexes keep pointing at the same
  // packets.
  ReplaySlice fresh = buffer_.Read(shown.wallMs, INT64_MAX);
  const long at = IndexOf(fresh, shown.data.get());
  if (at < 0) {
    // The shown picture's group has left the buffer: go on from the oldest
    // kept key frame (every kept packet is later than the shown one).
    if (fresh.Empty() || fresh.packets.front().wallMs < shown.wallMs) return false;
    slice_ = std::move(fresh);
    shownIndex_ = 0;
    nextIndex_ = 0;
    decodedIndex_ = -1;
    catchUpIndex_ = -1;
    return true;
  }
  // Nothing newer than the shown picture.
  if (fresh.packets.size() <= static_cast<size_t>(at) + 1) return false;
  // The decoder's place stays valid only when it sits at the shown picture.
  const bool following = decodedIndex_ == static_cast<long>(shownIndex_);
  if (catchUpIndex_ >= 0) {
    // The catch-up moves into the new slice, or ends at -1 when its packet is gone.
    const long moved = IndexOf(fresh, slice_.packets[catchUpIndex_].data.get());
    catchUpIndex_ = moved;
  }
  slice_ = std::move(fresh);
  shownIndex_ = static_cast<size_t>(at);
  nextIndex_ = shownIndex_ + 1;
  decodedIndex_ = following ? at : -1;
  return true;
}

bool ReplayPlayer::ReachBack() {
  if (slice_.Empty()) return false;
  aheadIndex_ = -1;
  // Reads from 1 before the slice's first packet, so older kept packets come in.
  ReplaySlice fresh = buffer_.Read(slice_.packets.front().wallMs - 1, INT64_MAX);
  const long at = IndexOf(fresh, slice_.packets[shownIndex_].data.get());
  // 0 or less means no earlier packet is kept, or the shown one is gone.
  if (at <= 0) return false;
  slice_ = std::move(fresh);
  shownIndex_ = static_cast<size_t>(at);
  decodedIndex_ = -1;
  catchUpIndex_ = -1;
  return true;
}

bool ReplayPlayer::ShowIndex(size_t index) {
  if (index >= slice_.packets.size()) return false;
  if (aheadIndex_ == static_cast<long>(index)) {
    PresentAhead();
    return true;
  }
  aheadIndex_ = -1;
  size_t key = index;
  while (key > 0 && !slice_.packets[key].key) --key;
  size_t start = key;
  // A catch-up under way in this key-frame group has brought the play decoder
  // this far.
  if (catchUpIndex_ > static_cast<long>(key)) decodedIndex_ = catchUpIndex_ - 1;
  // Decoding on from where the decoder is beats starting again at the key
  // frame when the decoder is already past it.
  if (decodedIndex_ >= static_cast<long>(key) && static_cast<long>(index) > decodedIndex_) {
    start = static_cast<size_t>(decodedIndex_) + 1;
  } else {
    // Starting again at the key frame feeds the parameter sets first.
    if (slice_.parameterSets && !slice_.parameterSets->empty()) {
      decoder_.DecodeOnly(slice_.parameterSets->data(),
                          static_cast<int>(slice_.parameterSets->size()));
    }
  }
  catchUpIndex_ = -1;
  // Packets between the start and index are decoded without being drawn.
  for (size_t i = start; i < index; ++i) Decode(i, false);
  Decode(index, true);
  shownIndex_ = index;
  nextIndex_ = index + 1;
  haveShown_ = true;
  decodedIndex_ = static_cast<long>(index);
  std::lock_guard<std::mutex> guard(mutex_);
  position_.wallMs = slice_.packets[index].wallMs;
  ++position_.shown;
  return true;
}

// Decodes from the key frame to index on the jump decoder and draws only the last picture; a false
// return lets the caller fall back to ShowIndex.
bool ReplayPlayer::JumpToIndex(size_t index, size_t key) {
  aheadIndex_ = -1;
  if (slice_.parameterSets && !slice_.parameterSets->empty()) {
    jumpDecoder_.DecodeOnly(slice_.parameterSets->data(),
                            static_cast<int>(slice_.parameterSets->size()));
  }
  for (size_t i = key; i <= index; ++i) {
    const ReplayPacket& packet = slice_.packets[i];
    jumpDecoder_.DecodeOnly(packet.data.get(), static_cast<int>(packet.size));
  }
  if (!jumpDecoder_.DrainPicture() || !jumpDecoder_.HasPicture()) return false;
  const ReplayPacket& packet = slice_.packets[index];
  const int length = static_cast<int>(packet.size);
  const DecodedFrame frame{jumpDecoder_,
                           packet.timeStamp,
                           packet.data.get(),
                           length,
                           packet.timeStamp,
                           description_,
                           jumpDecoder_.Picture().width,
                           jumpDecoder_.Picture().height};
  view_.OnReplayFrame(frame, packet.wallMs);
  // The play decoder follows from the key frame when the player idles, so
  // that playing and stepping go on from the shown picture.
  shownIndex_ = index;
  nextIndex_ = index + 1;
  haveShown_ = true;
  decodedIndex_ = -1;
  // The play decoder's place is unknown, so the catch-up starts again at the key frame.
  catchUpIndex_ = static_cast<long>(key);
  std::lock_guard<std::mutex> guard(mutex_);
  position_.wallMs = packet.wallMs;
  ++position_.shown;
  return true;
}

void ReplayPlayer::CatchUpStep() {
  const size_t at = static_cast<size_t>(catchUpIndex_);
  // The catch-up ends once it is past the shown picture or outside the slice.
  if (at >= slice_.packets.size() || at > shownIndex_) {
    catchUpIndex_ = -1;
    return;
  }
  // A key frame gets the parameter sets first, as ShowIndex gives them.
  if (slice_.packets[at].key && slice_.parameterSets && !slice_.parameterSets->empty()) {
    decoder_.DecodeOnly(slice_.parameterSets->data(),
                        static_cast<int>(slice_.parameterSets->size()));
  }
  Decode(at, false);
  if (at == shownIndex_) {
    decodedIndex_ = static_cast<long>(at);
    catchUpIndex_ = -1;
  } else {
    catchUpIndex_ = static_cast<long>(at) + 1;
  }
}

void ReplayPlayer::Decode(size_t index, bool present) {
  const ReplayPacket& packet = slice_.packets[index];
  const int length = static_cast<int>(packet.size);
  if (!present) {
    decoder_.DecodeOnly(packet.data.get(), length);
    return;
  }
  // Nothing is drawn unless the decode returns 1 and a picture exists.
  if (decoder_.DecodePicture(packet.data.get(), length) != 1 || !decoder_.HasPicture()) return;
  const DecodedFrame frame{
      decoder_,         packet.timeStamp, packet.data.get(),        length,
      packet.timeStamp, description_,     decoder_.Picture().width, decoder_.Picture().height};
  view_.OnReplayFrame(frame, packet.wallMs);
}

}  // namespace tolvik
