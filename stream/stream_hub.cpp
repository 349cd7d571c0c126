/*
 * Keeps one running StreamSupervisor per key and shares it among every caller of Acquire, handing
 * references out only under mutex_. The hub's worker thread wakes every 100 ms and expires streams
 * that only the hub has held for graceMs_. The constructor makes one replay pool for all streams
 * when both replay limits are nonzero. The destructor stops the worker thread first, then tells
 * every stream to stop before dropping any of them.
 */
#include "stream/stream_hub.h"

#include <chrono>

#include "platform/kernel.h"

namespace tolvik {
namespace {

constexpr int kHubTickMs = 100;

}  // namespace

ReplayLimits ReplayLimitsOf(const ReplaySettings& settings) {
  return ReplayLimits{settings.KeepMs(), settings.MemoryBytes()};
}

StreamHub::StreamHub(PipelineMaker maker, SupervisorOptions options, int graceMs,
                     ReplayLimits replay)
    : maker_(std::move(maker)), options_(std::move(options)), graceMs_(graceMs) {
  if (replay.keepMs > 0 && replay.memoryBytes > 0) {
    options_.replayPool = std::make_shared<ReplayMemoryPool>(replay.memoryBytes);
    options_.replayKeepMs = replay.keepMs;
  }
  WorkerThread::Start();
}

StreamHub::~StreamHub() {
  // Locking and unlocking the mutex before notifying means Run is either not yet checking its
  // predicate or already waiting, so it cannot miss this wake-up.
  WorkerThread::RequestStop();
  {
    std::lock_guard<std::mutex> guard(mutex_);
  }
  wake_.notify_all();
  WaitForExit();
  std::vector<Entry> entries;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The entries are taken out under the lock, but stopped outside it.
    entries.swap(entries_);
  }
  // Side by side: every stream is told first, then each is waited for.
  for (Entry& entry : entries) entry.stream->RequestStop();
  entries.clear();
}

std::shared_ptr<StreamSupervisor> StreamHub::Acquire(const StreamKey& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (Entry& entry : entries_) {
    if (entry.stream->Key() == key) {
      // Taking a stream again clears its idle mark, so its grace starts over after the next
      // release.
      entry.idleSinceMs = 0;
      return entry.stream;
    }
  }
  auto stream = std::make_shared<StreamSupervisor>(key, maker_, options_);
  // Set before Start, so a new stream follows the current setting from its first picture.
  stream->Pictures().SetShowDamaged(showDamaged_);
  stream->Start();
  entries_.push_back(Entry{stream, 0});
  return stream;
}

void StreamHub::SetShowDamaged(bool show) {
  std::lock_guard<std::mutex> guard(mutex_);
  showDamaged_ = show;
  for (Entry& entry : entries_) entry.stream->Pictures().SetShowDamaged(show);
}

int StreamHub::Streams() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(entries_.size());
}

void StreamHub::Expire(int64_t now) {
  std::vector<std::shared_ptr<StreamSupervisor>> expired;
  {
    // Only the hub hands out references, and only under this mutex: a
    // stream held by the hub alone here stays so until the mutex is let go.
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      // A count above 1 means someone besides this entry holds the stream.
      if (it->stream.use_count() > 1) {
        it->idleSinceMs = 0;
      } else if (it->idleSinceMs == 0) {
        // The first tick that finds the stream idle only records the time. With graceMs_ 400 and
        // 100 ms ticks, a stream released just after one tick is marked at the next and expired at
        // the first tick 400 ms after that.
        it->idleSinceMs = now;
      } else if (now - it->idleSinceMs >= graceMs_) {
        expired.push_back(std::move(it->stream));
        it = entries_.erase(it);
        continue;
      }
      ++it;
    }
  }
  // Stopping runs after the mutex is released, so Acquire is not blocked while streams shut down.
  for (auto& stream : expired) stream->RequestStop();
  expired.clear();  // waits for each stream's thread
}

int StreamHub::Run() {
  while (!StopRequested()) {
    // Expiry runs once before each wait; the predicate ends the wait early when a stop is
    // requested.
    Expire(MonotonicMs());
    std::unique_lock<std::mutex> guard(mutex_);
    wake_.wait_for(guard, std::chrono::milliseconds(kHubTickMs),
                   [this] { return StopRequested(); });
  }
  return 0;
}

}  // namespace tolvik
