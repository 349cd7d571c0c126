// Every stream the application plays, whatever shows it. A view asks the hub
// for the stream of a key and gets the running one when there is one (the
// same camera on a wall tile and in the live view is one connection), else a
// new one that starts at once. A stream ends `graceMs` after its last holder
// let go, so a view rebuilt at another size, or a tile opened alone and
// closed again, finds its stream still playing.
//
// Threads: Acquire from any thread, never blocks on the network. The hub's
// own thread stops streams whose grace ran out and waits for them. The
// destructor stops every stream and waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "replay/replay_memory_pool.h"
#include "replay/replay_settings.h"
#include "shell/worker_thread.h"
#include "stream/stream_supervisor.h"

namespace tolvik {

constexpr int kStreamGraceMs = 3000;

// How much each stream keeps for replay and how much all keep together.
struct ReplayLimits {
  int64_t keepMs = 0;  // 0: no replay buffers
  size_t memoryBytes = 0;
};
// The limits the replay settings give.
ReplayLimits ReplayLimitsOf(const ReplaySettings& settings);

class StreamHub : private WorkerThread {
 public:
  // `replay`: every stream keeps a replay buffer under the hub's one memory
  // pool (the application's); none by default.
  explicit StreamHub(PipelineMaker maker = LoginPipelines(), SupervisorOptions options = {},
                     int graceMs = kStreamGraceMs, ReplayLimits replay = {});
  ~StreamHub() override;

  // The stream of `key`, started; hold it as long as it is shown.
  std::shared_ptr<StreamSupervisor> Acquire(const StreamKey& key);
  // Streams alive now (held, or in their grace).
  int Streams() const;
  // Every stream, now and later, draws damaged pictures as they come (on) or
  // holds them back until they are intact again (off, the default).
  void SetShowDamaged(bool show);
  // The memory of every stream's replay buffer; null when replay is off.
  const ReplayMemoryPool* ReplayPool() const { return options_.replayPool.get(); }

 private:
  int Run() override;
  const PipelineMaker maker_;
  SupervisorOptions options_;  // with the pool of replayPool_ (streams share it)
  const int graceMs_;
  struct Entry {
    std::shared_ptr<StreamSupervisor> stream;
    int64_t idleSinceMs = 0;  // MonotonicMs() since only the hub holds it; 0: held
  };
  // Stops and destroys the streams whose grace ran out (hub's thread).
  void Expire(int64_t now);
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Entry> entries_;
  bool showDamaged_ = false;  // under mutex_
};

}  // namespace tolvik
