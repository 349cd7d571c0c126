#include "stream/stream_supervisor.h"

#include <algorithm>
#include <chrono>

#include "platform/kernel.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

// The refusals that trying again cannot mend, as the sources report them.
bool RefusalOf(int32_t sourceState, StreamState* state) {
  switch (sourceState) {
    case kStateBadUser:
      *state = StreamState::kBadUser;
      return true;
    case kStateLoginFailed:
      *state = StreamState::kLoginFailed;
      return true;
    case kStateUnsupportedDevice:
      *state = StreamState::kUnsupported;
      return true;
    default:
      return false;
  }
}

// What an attempt that ended without a refusal says: the source's own
// "Fail connect" or "Offline" when it said one, else "Offline" for a
// connection that was made and lost, "Fail connect" for one never made.
std::string EndedText(int32_t sourceState, const std::string& text, bool played) {
  const std::string fail = GetStatusText(StatusText::kFailConnect);
  const std::string offline = GetStatusText(StatusText::kOffline);
  if (text == fail || text == offline) return text;
  return played || sourceState == kStateConnectionLost || sourceState == kStatePlaying ? offline
                                                                                        : fail;
}

bool SameForListeners(const StreamStatus& a, const StreamStatus& b) {
  return a.state == b.state && a.sourceText == b.sourceText && a.failures == b.failures &&
         a.nextAttemptMs == b.nextAttemptMs;
}

}  // namespace

StreamSupervisor::StreamSupervisor(StreamKey key, PipelineMaker maker, SupervisorOptions options)
    : key_(std::move(key)),
      maker_(std::move(maker)),
      options_(std::move(options)),
      // Tiles decode side by side: one decoder thread each.
      fanOut_(key_.use == LoginStream::kWallTile ? 1 : 0) {
  if (options_.replayPool && options_.replayKeepMs > 0) {
    replay_ = std::make_unique<ReplayBuffer>(*options_.replayPool, options_.replayKeepMs);
    compressed_.Add(replay_.get());
  }
}

StreamSupervisor::~StreamSupervisor() {
  RequestStop();
  WaitForExit();
  // Never started: nothing else to end.
  std::unique_ptr<StreamPipeline> ended;
  {
    std::lock_guard<std::mutex> guard(pipelineMutex_);
    ended = std::move(pipeline_);
  }
  ended.reset();
  StopRecording();
}

bool StreamSupervisor::StartRecording(RecorderOptions options) {
  std::lock_guard<std::mutex> guard(recorderMutex_);
  if (recorder_) return false;
  recorder_ = std::make_unique<SegmentRecorder>(std::move(options));
  compressed_.Add(recorder_.get());
  return true;
}

void StreamSupervisor::StopRecording() {
  std::unique_ptr<SegmentRecorder> ended;
  {
    std::lock_guard<std::mutex> guard(recorderMutex_);
    if (!recorder_) return;
    compressed_.Remove(recorder_.get());
    ended = std::move(recorder_);
  }
  ended->Stop();  // writes what is queued, off the lock
}

std::optional<RecorderStatus> StreamSupervisor::Recording() const {
  std::lock_guard<std::mutex> guard(recorderMutex_);
  if (!recorder_) return std::nullopt;
  return recorder_->Status();
}

int StreamSupervisor::Start() {
  {
    // Started is connecting at once, not "Stopped" until the first tick.
    std::lock_guard<std::mutex> guard(mutex_);
    if (status_.state == StreamState::kStopped && !StopRequested())
      status_.state = StreamState::kConnecting;
  }
  return WorkerThread::Start();
}

void StreamSupervisor::RequestStop() {
  WorkerThread::RequestStop();
  {
    // The thread tests the flag under this mutex before it waits.
    std::lock_guard<std::mutex> guard(mutex_);
  }
  wake_.notify_all();
}

StreamStatus StreamSupervisor::Status() const {
  StreamStatus status;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    status = status_;
  }
  status.pictures = fanOut_.Pictures();
  status.lastPictureMs = fanOut_.LastPictureMs();
  status.heldBackPictures = fanOut_.HeldBackPictures();
  status.recovering = fanOut_.Recovering();
  return status;
}

int StreamSupervisor::PictureWidth() const { return fanOut_.PictureWidth(); }

int StreamSupervisor::PictureHeight() const { return fanOut_.PictureHeight(); }

int StreamSupervisor::BitRate() const {
  std::lock_guard<std::mutex> guard(pipelineMutex_);
  return pipeline_ ? pipeline_->Source().GetBitRate() : 0;
}

StreamSupervisor::Traffic StreamSupervisor::Received() const {
  std::lock_guard<std::mutex> guard(pipelineMutex_);
  if (!pipeline_) return {};
  FrameQueue& queue = pipeline_->Queue();
  return Traffic{queue.ReceivedFrames(), queue.CopiedBytes(), queue.LostPackets(),
                 pipeline_->HeldBackPictures()};
}

int32_t StreamSupervisor::Position() const {
  std::lock_guard<std::mutex> guard(pipelineMutex_);
  return pipeline_ ? pipeline_->GetPlayPosition() : 0;
}

int StreamSupervisor::Attempts() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return attempts_;
}

void StreamSupervisor::Control(int command, int argument1, int argument2) {
  std::lock_guard<std::mutex> guard(pipelineMutex_);
  if (pipeline_) pipeline_->Source().Control(command, argument1, argument2);
}

int StreamSupervisor::AddListener(StatusListener listener) {
  std::lock_guard<std::mutex> guard(listenerMutex_);
  const int id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void StreamSupervisor::RemoveListener(int id) {
  {
    std::lock_guard<std::mutex> guard(listenerMutex_);
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const auto& entry) { return entry.first == id; }),
                     listeners_.end());
  }
  // Wait out a call in progress, unless this is that call.
  if (std::this_thread::get_id() != threadId_.load()) {
    std::lock_guard<std::mutex> wait(publishMutex_);
  }
}

void StreamSupervisor::Publish(const StreamStatus& status) {
  std::lock_guard<std::mutex> calling(publishMutex_);
  std::vector<StatusListener> listeners;
  {
    std::lock_guard<std::mutex> guard(listenerMutex_);
    for (const auto& entry : listeners_) listeners.push_back(entry.second);
  }
  for (const StatusListener& listener : listeners) listener(status);
}

void StreamSupervisor::Update(const StreamStatus& status) {
  StreamStatus told;
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    changed = !SameForListeners(status_, status);
    status_ = status;
    told = status_;
  }
  if (changed) Publish(told);
}

int StreamSupervisor::Run() {
  threadId_.store(std::this_thread::get_id());
  Publish(Status());
  while (!StopRequested()) {
    Tick(MonotonicMs());
    std::unique_lock<std::mutex> guard(mutex_);
    wake_.wait_for(guard, std::chrono::milliseconds(options_.tickMs),
                   [this] { return StopRequested(); });
  }
  std::unique_ptr<StreamPipeline> ended;
  {
    std::lock_guard<std::mutex> guard(pipelineMutex_);
    ended = std::move(pipeline_);
  }
  ended.reset();  // the source's and play threads end here
  StreamStatus stopped = Status();
  stopped.state = StreamState::kStopped;
  stopped.sourceText = GetStatusText(StatusText::kStopped);
  Update(stopped);
  return 0;
}

void StreamSupervisor::StartAttempt(int64_t now) {
  attemptStartMs_ = now;
  picturesAtStart_ = fanOut_.Pictures() + fanOut_.HeldBackPictures();
  attemptPlayed_ = false;
  std::unique_ptr<StreamPipeline> made = maker_(key_, fanOut_);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ++attempts_;
  }
  if (!made) {
    EndAttempt(now, StreamState::kRetrying, GetStatusText(StatusText::kFailConnect));
    return;
  }
  made->SetTap(&compressed_);
  StreamStatus next = Status();
  next.state = StreamState::kConnecting;
  next.sourceText = made->Source().LastStatusText();
  // Nothing plays before the first picture (see Tick).
  if (next.sourceText == GetStatusText(StatusText::kPlaying)) {
    next.sourceText = GetStatusText(StatusText::kConnecting);
  }
  {
    std::lock_guard<std::mutex> guard(pipelineMutex_);
    pipeline_ = std::move(made);
  }
  Update(next);
}

void StreamSupervisor::EndAttempt(int64_t now, StreamState next, const std::string& sourceText) {
  std::unique_ptr<StreamPipeline> ended;
  {
    std::lock_guard<std::mutex> guard(pipelineMutex_);
    ended = std::move(pipeline_);
  }
  // The attempt's threads end here; the back-off counts from then, so a
  // slow close never brings the next attempt closer.
  ended.reset();
  StreamStatus status = Status();
  status.state = next;
  status.sourceText = sourceText;
  if (next == StreamState::kRetrying) {
    ++status.failures;
    status.nextAttemptMs = std::max(now, MonotonicMs()) + options_.retryDelayMs(status.failures);
  } else {
    status.nextAttemptMs = 0;
  }
  Update(status);
}

void StreamSupervisor::Tick(int64_t now) {
  if (!pipeline_) {
    StreamStatus current;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      current = status_;
    }
    if (IsFinal(current.state) || now < current.nextAttemptMs) return;
    StartAttempt(now);
    return;
  }
  StreamSource& source = pipeline_->Source();
  // Whether the attempt runs first: one that ended has set its last state.
  const bool running = source.AttemptRunning();
  const int32_t sourceState = source.GetState();
  const std::string text = source.LastStatusText();
  // In stream mode 2 the queue holds frames back until the buffered video
  // passes the buffer time, which only the buffer progress poll notices.
  if (running && sourceState == kStatePlaying) pipeline_->GetBufferPercent();
  StreamState refusal;
  if (RefusalOf(sourceState, &refusal)) {
    EndAttempt(now, refusal, text);
    return;
  }
  StreamStatus next = Status();
  // Damaged pictures held back count as the stream playing: the connection
  // is alive and the picture is being recovered (see StreamStatus::recovering).
  const bool pictures = next.pictures + next.heldBackPictures > picturesAtStart_;
  if (pictures && !attemptPlayed_) {
    // Pictures came: the back-off starts over.
    attemptPlayed_ = true;
    next.failures = 0;
    next.nextAttemptMs = 0;
  }
  if (attemptPlayed_) {
    const int64_t silent = now - std::max(next.lastPictureMs, fanOut_.LastHeldBackMs());
    if (!running || silent >= options_.silenceMs) {
      EndAttempt(now, StreamState::kRetrying, EndedText(sourceState, text, true));
      return;
    }
    next.state = silent >= options_.staleAfterMs ? StreamState::kStale : StreamState::kPlaying;
  } else {
    if (!running || now - attemptStartMs_ >= options_.firstPictureMs) {
      EndAttempt(now, StreamState::kRetrying, EndedText(sourceState, text, false));
      return;
    }
    next.state = StreamState::kConnecting;
  }
  // A source says "Playing" as soon as its stream is described, a moment
  // before the first picture; until that picture the stream still connects,
  // and its text stays what the source said before ("Logining...",
  // "Connecting..."), so that a text never reads "Playing" while nothing plays.
  if (next.state != StreamState::kConnecting || text != GetStatusText(StatusText::kPlaying)) {
    next.sourceText = text;
  }
  Update(next);
}

}  // namespace tolvik
