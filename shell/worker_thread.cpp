#include "shell/worker_thread.h"

#include <cassert>
#include <system_error>

#include "shell/diagnostic_log.h"

namespace tolvik {

WorkerThread::~WorkerThread() {
  if (!thread_ || !thread_->joinable()) return;
  // Destroyed by its own body: there is nothing to wait for.
  if (thread_->get_id() == std::this_thread::get_id()) {
    thread_->detach();
    return;
  }
  if (IsRunning()) {
    // The owner should have stopped and joined its thread in its own
    // destructor: the body may already be using destroyed members.
    GetLog().LogWrite(kLogError, "worker thread still running when its owner was destroyed");
    assert(!"worker thread still running when its owner was destroyed");
    RequestStop();
  }
  thread_->join();
}

void WorkerThread::RequestStop() { stopRequested_.store(1, std::memory_order_release); }

int WorkerThread::IsRunning() {
  return thread_ && ended_ && !ended_->load(std::memory_order_acquire) ? 1 : 0;
}

int WorkerThread::Run() { return 0; }

int WorkerThread::Start() {
  if (IsRunning()) {
    DebugTrace("start thread fail, the thread is still live");
    return 0;
  }
  stopRequested_.store(0, std::memory_order_release);
  // An ended thread that was never joined is released before the new one starts.
  if (thread_ && thread_->joinable()) thread_->join();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  ended_ = ended;
  try {
    if (autoDelete_) {
      // The body deletes the object; nothing here may touch it once the thread runs.
      std::thread(&WorkerThread::ThreadEntry, this, std::move(ended)).detach();
      return 1;
    }
    thread_ = std::make_unique<std::thread>(&WorkerThread::ThreadEntry, this, std::move(ended));
  } catch (const std::system_error&) {
    thread_.reset();
    ended_.reset();
    return 0;
  }
  return 1;
}

void WorkerThread::WaitForExit() {
  if (!thread_) return;
  if (thread_->joinable()) {
    if (thread_->get_id() == std::this_thread::get_id()) {
      thread_->detach();
    } else {
      thread_->join();
    }
  }
  thread_.reset();
}

void WorkerThread::ThreadEntry(WorkerThread* self, std::shared_ptr<std::atomic<bool>> ended) {
  int result = self->Run();
  self->exitCode_.store(result);
  bool autoDelete = self->autoDelete_;
  ended->store(true, std::memory_order_release);
  if (autoDelete) delete self;
}

}  // namespace tolvik
