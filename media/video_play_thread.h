// The thread that plays one FrameQueue: it takes one frame at a time out of
// the queue (the frame record itself, not a copy), paces it by the stream mode
// (amount of queued video, audio position, or the nominal frame interval),
// hands it with its time stamp to the stream's presenting view (the stage
// that decodes it, reading the frame's buffer in place), and gives the record
// back to the queue for reuse. A stream described as live is not paced: each
// frame is shown as soon as it is decoded, and of a backlog every frame is
// decoded but only the newest shown.
//
// Its owner (the stream's pipeline) starts it when frames come, and stops it
// and calls ResetPlayState before the stream starts over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/frame_queue.h"
#include "media/presenting_view.h"
#include "media/sync_clock.h"
#include "protocol/stream_types.h"
#include "shell/worker_thread.h"

namespace tolvik {

// Frames longer than this are dropped instead of played.
constexpr int32_t kMaxPlayFrameBytes = 4 * 1024 * 1024;

// The player's view of time, so that pacing can be tested with a fake clock.
class PlayerTimer {
 public:
  virtual ~PlayerTimer() = default;
  virtual uint32_t Now() = 0;  // the millisecond tick counter
  virtual void Sleep(int ms) = 0;
};

// The tick counter and real sleeps.
PlayerTimer& SystemPlayerTimer();

// 1000 / frame rate rounded up; a frame rate of 0 counts as 5.
int32_t NominalInterval(int frameRate);

// The target interval of a shown frame and the debug trace line that goes
// with it (empty when none). queuedMs is the queued video in milliseconds.
int32_t ChooseTargetInterval(int streamMode, int32_t base, int32_t queuedMs, bool isPrior,
                             int32_t dwSleep, std::string* traceLine);

class VideoPlayThread : public WorkerThread {
 public:
  // clock and view: the stream's own, outliving the thread. timer may be null
  // for the system's.
  VideoPlayThread(FrameQueue& owner, SyncClock& clock, PresentingView& view,
                  PlayerTimer* timer = nullptr);
  ~VideoPlayThread() override;

  int Run() override;
  // Also wakes the thread when it waits for a frame.
  void RequestStop() override;
  // The next frame is the first of a stream (call while the thread is stopped).
  void ResetPlayState();

  // One frame step on the given frame (what Run does for every popped frame).
  void PlayFrame(const FrameUnit& frame);
  // The same on bytes outside a frame buffer.
  void PlayFrame(const uint8_t* data, int32_t length, int32_t timeStamp) {
    PlayFrame(FrameUnit{data, length, static_cast<uint32_t>(timeStamp), nullptr});
  }

  // The interval chosen for the last frame shown with pacing, for observers.
  int32_t LastTargetInterval() const { return targetInterval_; }
  const SystemPacket& StreamDescription() const { return stream_; }

 protected:
  // Debug trace lines (overridable for tests).
  virtual void Trace(const char* line);

 private:
  bool FirstFrame();
  void PlayLiveFrame(const FrameUnit& frame);
  // The next frame to play into frame_: true when there is one.
  bool TakeFrame();

  FrameQueue& owner_;
  SyncClock& clock_;
  PresentingView& view_;
  PlayerTimer& timer_;
  std::unique_ptr<MediaFrame> frame_;  // the frame being played, handed over by the queue
  bool firstFramePending_ = true;
  SystemPacket stream_;
  uint32_t frameStartTick_ = 0;
  int32_t targetInterval_ = 0;
};

}  // namespace tolvik
