#include "media/video_play_thread.h"

#include "platform/kernel.h"
#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

class RealTimer : public PlayerTimer {
 public:
  uint32_t Now() override { return TickCount(); }
  void Sleep(int ms) override { SleepMs(ms); }
};

}  // namespace

PlayerTimer& SystemPlayerTimer() {
  static RealTimer timer;
  return timer;
}

int32_t NominalInterval(int frameRate) {
  if (frameRate <= 0) frameRate = 5;
  return (1000 + frameRate - 1) / frameRate;
}

int32_t ChooseTargetInterval(int streamMode, int32_t base, int32_t queuedMs, bool isPrior,
                             int32_t dwSleep, std::string* traceLine) {
  if (traceLine) traceLine->clear();
  auto trace = [traceLine](const char* text) {
    if (traceLine) *traceLine = text;
  };
  if (streamMode == 0) {
    if (queuedMs >= 3000) return base * 50 / 100;
    if (queuedMs < 1000) return base * 200 / 100;
    return base;
  }
  if (isPrior) {
    if (dwSleep > MAX_TIME_INTERVAL_MS / 2) {
      trace(" IsPrior &&  dwSleep > MAX_TIME_INTERVAL_MS/2");
      return base * 140 / 100;
    }
    if (dwSleep > MAX_TIME_INTERVAL_MS / 6) {
      trace(" IsPrior &&  dwSleep > MAX_TIME_INTERVAL_MS/6");
      return base * 120 / 100;
    }
    return base;
  }
  if (dwSleep > MAX_TIME_INTERVAL_MS / 2) {
    trace(" !IsPrior &&  dwSleep > MAX_TIME_INTERVAL_MS/2");
    return base * 60 / 100;
  }
  if (dwSleep > MAX_TIME_INTERVAL_MS / 4) {
    trace(" !IsPrior &&  dwSleep > MAX_TIME_INTERVAL_MS/4");
    return base * 80 / 100;
  }
  return base;
}

VideoPlayThread::VideoPlayThread(FrameQueue& owner, SyncClock& clock, PresentingView& view,
                                 PlayerTimer* timer)
    : owner_(owner),
      clock_(clock),
      view_(view),
      timer_(timer ? *timer : SystemPlayerTimer()) {}

VideoPlayThread::~VideoPlayThread() {
  if (HasThread()) {
    RequestStop();
    WaitForExit();
  }
}

void VideoPlayThread::Trace(const char* line) { DebugTrace("%s", line); }

void VideoPlayThread::ResetPlayState() {
  firstFramePending_ = true;
  frameStartTick_ = 0;
}

bool VideoPlayThread::TakeFrame() {
  const int32_t length = owner_.PopFrame(&frame_);
  if (length < 0) return false;
  // An empty frame was handed out, but there is nothing to play.
  if (length == 0) {
    owner_.GiveBack(std::move(frame_));
    return false;
  }
  if (length > kMaxPlayFrameBytes) {
    // The frames queued behind it depend on it anyway.
    GetLog().LogWrite(kLogWarning, "VideoPlayThread frame longer than 4194304 bytes dropped");
    frame_.reset();
    owner_.Flush();
    return false;
  }
  return true;
}

namespace {
// Frames that may wait in the queue at the nominal pace before the player
// stops sleeping between frames to catch up.
constexpr int kLiveBacklogFrames = 1;
// The longest wait for a frame before the loop looks at its stop flag again
// (a stop request wakes it at once).
constexpr int kIdleWaitMs = 200;
}  // namespace

void VideoPlayThread::RequestStop() {
  WorkerThread::RequestStop();
  owner_.WakeWaiters();
}

int VideoPlayThread::Run() {
  while (!StopRequested()) {
    if (!TakeFrame()) {
      // An empty queue: wait for the next frame to arrive rather than
      // waking every few milliseconds to look. Frames that are held back
      // (buffering) are looked at again after a short sleep.
      if (owner_.GetFrameCount() > 0) {
        timer_.Sleep(10);
      } else {
        owner_.WaitForFrame(kIdleWaitMs, [this] { return StopRequested(); });
      }
      continue;
    }
    PlayFrame(UnitOf(*frame_));
    owner_.GiveBack(std::move(frame_));
  }
  Trace("VideoPlayThread Exit...");
  return 0;
}

bool VideoPlayThread::FirstFrame() {
  timer_.Sleep(10);
  if (!clock_.HasSystemPacket()) {
    ResetPlayState();
    return false;
  }
  stream_ = clock_.GetSystemPacket();
  if (stream_.frameRate == 0) stream_.frameRate = 5;
  // No wait for an audio renderer's go signal: there is no renderer to give
  // one, so the wait only delayed the first picture.
  view_.StartStream(stream_);
  firstFramePending_ = false;
  Trace(" Ex first get  system pack !!!!");
  return true;
}

void VideoPlayThread::PlayLiveFrame(const FrameUnit& frame) {
  // No sleep: the source delivers at the camera's pace. A frame with newer
  // ones queued behind it would be drawn over at once; it is decoded (the
  // frames after it refer to it) but not drawn.
  if (owner_.GetFrameCount() > 0) {
    view_.CatchUpFrame(frame);
  } else {
    view_.PresentFrame(frame);
  }
}

void VideoPlayThread::PlayFrame(const FrameUnit& frame) {
  const int32_t timeStamp = static_cast<int32_t>(frame.timeStamp);
  if (firstFramePending_ && !FirstFrame()) return;
  if (stream_.live) {
    PlayLiveFrame(frame);
    return;
  }
  const int rate = stream_.frameRate > 0 ? stream_.frameRate : 5;
  const int32_t base = NominalInterval(rate);
  bool show = true;
  int32_t dwSleep = 0;
  bool isPrior = false;
  if (stream_.streamMode == 2) {
    bool waited = false;
    while (!StopRequested()) {
      show = clock_.SyncVideo(timeStamp, dwSleep, isPrior);
      if (!isPrior || dwSleep <= MAX_TIME_INTERVAL_MS) break;
      GetLog().LogWrite(kLogMessage, "ZEvDemux Wait Audio start!");
      clock_.WaitVideoSync();
      GetLog().LogWrite(kLogMessage, "ZEvDemux Wait Audio over!");
      waited = true;
      if (!show) break;
    }
    if (waited && !show) GetLog().LogWrite(kLogMessage, "wait video but cannot play video");
  }
  if (!show) {
    Trace("drop frame");
    view_.PresentFrame(frame);
    return;
  }
  frameStartTick_ = timer_.Now();
  view_.PresentFrame(frame);
  int32_t queuedMs = 0;
  if (stream_.streamMode == 0) {
    queuedMs = static_cast<int32_t>(static_cast<int64_t>(owner_.GetFrameCount()) * 1000 / rate);
  }
  std::string line;
  targetInterval_ =
      ChooseTargetInterval(stream_.streamMode, base, queuedMs, isPrior, dwSleep, &line);
  if (!line.empty()) Trace(line.c_str());
  // Live view: at the nominal pace a backlog (the frames that arrive while the
  // session pauses before reading, or after a stall) would stay as a fixed delay
  // for the rest of the stream. While several frames wait, show the next one at
  // once; while one waits, hurry as for late video, so the picture catches up
  // with the device without jerking on ordinary network jitter.
  if (stream_.streamMode != 0 && stream_.streamMode != 2) {
    const int waiting = owner_.GetFrameCount();
    if (waiting > kLiveBacklogFrames) return;
    if (waiting > 0 && targetInterval_ > base * 60 / 100) targetInterval_ = base * 60 / 100;
  }
  const int32_t remaining =
      static_cast<int32_t>(frameStartTick_ + static_cast<uint32_t>(targetInterval_) - timer_.Now());
  timer_.Sleep(remaining > 0 ? remaining : 10);
}

}  // namespace tolvik
