// One stream that lives apart from the windows that show it. The supervisor
// owns the stream whole: each connection attempt's pipeline (source, frame
// queue, play thread, clock, decoder) and the fan-out that hands its
// pictures to any number of consumers. On its own thread it starts the first
// attempt, watches the attempt (its source's state, and pictures arriving),
// and after a failed, refused-but-mendable or lost connection, or silence,
// tries again after 1, 2, 4, 8, 16 s, then every 30 s, for as long as it
// lives. A wrong user or password, a refused login, a device of another kind
// or an unsupported codec ends the attempts with its status.
//
// Windows only look: Status() reads and changes nothing; consumers attach to
// Pictures(). Resizing, dialogs, full screen or the language never reach the
// stream.
//
// Lifetime: Start() returns at once; RequestStop() returns at once; the
// destructor stops the stream and waits for the supervisor's thread (bounded
// by the session's close), so destroy it off the window thread (StreamHub
// does). Consumers must be detached before they go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "media/stream_pipeline.h"
#include "replay/compressed_fan_out.h"
#include "replay/replay_buffer.h"
#include "replay/segment_recorder.h"
#include "shell/worker_thread.h"
#include "stream/picture_fan_out.h"
#include "stream/stream_key.h"
#include "stream/stream_state.h"

namespace tolvik {

struct SupervisorOptions {
  int tickMs = 100;                // how often the thread looks at the attempt
  int staleAfterMs = kStaleAfterMs;
  int silenceMs = 10000;           // playing, no picture this long: the attempt is lost
  int firstPictureMs = 15000;      // connected, no picture this long: the attempt failed
  std::function<int(int failures)> retryDelayMs = RetryDelayMs;  // tests shorten it
  // The application's replay memory: with a pool and a kept time above 0,
  // the stream keeps its last `replayKeepMs` in a replay buffer of its own
  // under that pool.
  std::shared_ptr<ReplayMemoryPool> replayPool;
  int64_t replayKeepMs = 0;
};

class StreamSupervisor : private WorkerThread {
 public:
  // Told on the supervisor's thread whenever the status changes (state,
  // source text, or a failure counted); never while a lock of the
  // supervisor is held.
  using StatusListener = std::function<void(const StreamStatus& status)>;

  explicit StreamSupervisor(StreamKey key, PipelineMaker maker = LoginPipelines(),
                            SupervisorOptions options = {});
  ~StreamSupervisor() override;

  const StreamKey& Key() const { return key_; }
  // Attach consumers here; a consumer attached late gets the picture size at once.
  PictureFanOut& Pictures() { return fanOut_; }
  const PictureFanOut& Pictures() const { return fanOut_; }

  // The stream's compressed video as received, for any number of consumers
  // (a recorder attaches here).
  CompressedFanOut& Compressed() { return compressed_; }
  // The stream's replay buffer; null when replay is off.
  ReplayBuffer* Replay() const { return replay_.get(); }

  // Records the stream to segments (see SegmentRecorder) until
  // StopRecording or the stream's end; false when it records already.
  bool StartRecording(RecorderOptions options);
  // Finishes the segment being written.
  void StopRecording();
  // The recording's status; none while it does not record.
  std::optional<RecorderStatus> Recording() const;

  // 1 when the thread started, 0 when it runs already.
  int Start() override;
  void RequestStop() override;

  // Reading changes nothing.
  StreamStatus Status() const;
  StreamState State() const { return Status().state; }
  // The picture size (0 x 0 before the first frame), the source's bit rate
  // in kbit/s (0 when it reports none) and play position in ms.
  int PictureWidth() const;
  int PictureHeight() const;
  int BitRate() const;
  int32_t Position() const;
  // What the current attempt's source handed on so far (all 0 without an
  // attempt; a new attempt starts again from 0).
  struct Traffic {
    uint64_t frames = 0;  // compressed frames
    uint64_t bytes = 0;   // their bytes
    uint64_t lost = 0;    // packets found missing
    uint64_t held = 0;    // pictures decoded but not drawn as damaged
  };
  Traffic Received() const;
  // Connection attempts made so far.
  int Attempts() const;

  // A command for the current attempt's source (PTZ and lens codes); nothing
  // when no attempt runs. Any thread.
  void Control(int command, int argument1, int argument2);

  // Listeners get each later change (any thread may add or remove them).
  // RemoveListener returns once the listener is no longer being called
  // (unless called from inside a listener).
  int AddListener(StatusListener listener);
  void RemoveListener(int id);

 private:
  int Run() override;
  // The supervisor's thread.
  void Tick(int64_t now);
  void StartAttempt(int64_t now);
  void EndAttempt(int64_t now, StreamState next, const std::string& sourceText);
  // Sets the status; tells the listeners when it changed.
  void Update(const StreamStatus& status);
  void Publish(const StreamStatus& status);

  const StreamKey key_;
  const PipelineMaker maker_;
  const SupervisorOptions options_;
  PictureFanOut fanOut_;
  // Every attempt's pipeline taps into compressed_; both outlive the pipelines.
  CompressedFanOut compressed_;
  std::unique_ptr<ReplayBuffer> replay_;  // before the pool it is in goes
  mutable std::mutex recorderMutex_;
  std::unique_ptr<SegmentRecorder> recorder_;

  mutable std::mutex mutex_;  // guards status_ and attempts_; the thread waits on it
  std::condition_variable wake_;
  StreamStatus status_;
  int attempts_ = 0;
  // Guards pipeline_ against readers on other threads (Control, bit rate,
  // position); only the supervisor's thread replaces it, swapping it out
  // under the lock and destroying it outside. Apart from mutex_ so that a
  // command waiting on the network never holds up a status read.
  mutable std::mutex pipelineMutex_;
  std::unique_ptr<StreamPipeline> pipeline_;
  int64_t attemptStartMs_ = 0;    // supervisor's thread
  uint64_t picturesAtStart_ = 0;  // supervisor's thread
  bool attemptPlayed_ = false;    // supervisor's thread

  std::mutex listenerMutex_;
  std::vector<std::pair<int, StatusListener>> listeners_;
  int nextListenerId_ = 1;
  std::mutex publishMutex_;  // held while listeners are called
  std::atomic<std::thread::id> threadId_{};
};

}  // namespace tolvik
