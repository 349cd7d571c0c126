// Plays back a stream's replay buffer on a decoder of its own (the live
// stream and its decoder are untouched): a jump to a moment decodes from the
// key frame before it and shows the last picture at or before it (on a second,
// frame-threaded decoder when the player may use several threads; the play
// decoder then catches up with the shown picture while the player idles); then play
// at a speed from 1/4 to 8, pause, and step one picture forward or back.
// Pictures are timed by their arrival (wall-clock) times, so players of
// several streams started at one moment with one speed stay in step.
//
// Threads: the commands return at once from any thread; decoding runs on the
// player's own thread, which calls the view. The buffer and the view must
// outlive the player.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "media/picture_consumer.h"
#include "replay/replay_buffer.h"

namespace tolvik {

constexpr double kReplaySlowest = 0.25;
constexpr double kReplayFastest = 8.0;

// Where replayed pictures go: the frame as a live stream's consumer gets it,
// with the wall-clock time (ms since 1970) its unit arrived at.
class ReplayView {
 public:
  virtual ~ReplayView() = default;
  virtual void OnReplayFrame(const DecodedFrame& frame, int64_t wallMs) = 0;
};

struct ReplayPosition {
  int64_t wallMs = 0;   // the shown picture's time; 0 before the first
  bool playing = false;
  double speed = 1.0;
  bool atEnd = false;   // playing has caught up with the newest kept picture
  uint64_t shown = 0;   // pictures shown so far
};

class ReplayPlayer {
 public:
  // decoderThreads: as PictureConsumer::DecoderThreads (1 where many play at once).
  ReplayPlayer(const ReplayBuffer& buffer, ReplayView& view, int decoderThreads = 0);
  ~ReplayPlayer();
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;

  // Paused at `wallMs`: the last picture that arrived by then (the oldest
  // kept one when it is earlier than the buffer).
  void Seek(int64_t wallMs);
  void Play();
  void Pause();
  // One picture forward (+1) or back (-1); pauses.
  void Step(int delta);
  // Clamped to 1/4 .. 8.
  void SetSpeed(double speed);

  ReplayPosition Position() const;

 private:
  struct Command {
    enum Kind { kSeek, kPlay, kPause, kStep, kSpeed } kind;
    int64_t wallMs = 0;
    int delta = 0;
    double speed = 1.0;
    int64_t postedMono = 0;  // when it was given (MonotonicMs)
  };
  void Post(const Command& command);
  void Run();
  // The player's thread.
  void Apply(const Command& command, int64_t nowMono);
  bool ShowIndex(size_t index);
  // Shows `index` through the jump decoder; false when it gave no picture.
  bool JumpToIndex(size_t index, size_t key);
  // One unit of the play decoder's catch-up with the shown picture.
  void CatchUpStep();
  bool Refresh();    // reads what arrived since; false when nothing new
  bool ReachBack();  // reads the group before the slice; false when none
  // The replay's clock: the wall-clock moment shown at monotonic time
  // `mono` (stopped while paused). Commands set it from the time they were
  // given, not from when the player's thread got to them, so that players
  // given the same commands together keep one clock whatever each was busy
  // with.
  int64_t ClockWall(int64_t mono) const;
  void Anchor(int64_t nowMono, int64_t wallMs);
  void Decode(size_t index, bool present);
  // Decodes the next picture before it is due, and shows it when it is.
  void DecodeAhead(size_t index);
  void PresentAhead();

  const ReplayBuffer& buffer_;
  ReplayView& view_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Command> commands_;
  bool stop_ = false;
  ReplayPosition position_;

  // The player's thread only.
  CVideoDecoder decoder_;
  CVideoDecoder jumpDecoder_;
  bool useJumpDecoder_ = false;
  long catchUpIndex_ = -1;
  long aheadIndex_ = -1;  // decoded, not shown yet; -1: none
  bool aheadHasPicture_ = false;  // the play decoder's next unit to catch up with; -1: none
  ReplaySlice slice_;
  SystemPacket description_;
  size_t shownIndex_ = 0;
  size_t nextIndex_ = 0;    // what playing or a step forward shows next
  bool haveShown_ = false;
  long decodedIndex_ = -1;  // the decoder follows the slice up to here
  bool playing_ = false;
  double speed_ = 1.0;
  int64_t anchorMono_ = 0;
  int64_t anchorWall_ = 0;

  std::thread thread_;
};

}  // namespace tolvik
