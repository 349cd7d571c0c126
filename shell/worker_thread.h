// Base of every object that owns a thread: one thread, a cooperative stop flag
// that the body polls, a start that refuses to run twice and a wait for the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace tolvik {

class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // A derived class that owns a running thread calls RequestStop and
  // WaitForExit in its own destructor. A thread still running here is an
  // owner's fault: it is logged, asserted in debug builds, then asked to stop
  // and waited for; an ended thread is joined quietly.
  virtual ~WorkerThread();

  // Sets the stop flag and returns at once.
  virtual void RequestStop();
  // 1 while a thread exists and has not ended, else 0.
  virtual int IsRunning();
  // The thread body; the base body returns 0 at once.
  virtual int Run();
  // Starts the thread; 1 when one was created, 0 when one is still running.
  virtual int Start();

  // Waits without limit for the thread's end and releases it.
  void WaitForExit();
  // True when a thread (running or ended) is still held.
  bool HasThread() const { return thread_ != nullptr; }

  bool StopRequested() const { return stopRequested_.load(std::memory_order_acquire) != 0; }
  void SetAutoDelete(bool autoDelete) { autoDelete_ = autoDelete; }
  // The exit code of the last body that returned.
  int ExitCode() const { return exitCode_.load(); }

 private:
  static void ThreadEntry(WorkerThread* self, std::shared_ptr<std::atomic<bool>> ended);

  bool autoDelete_ = false;
  std::unique_ptr<std::thread> thread_;
  std::shared_ptr<std::atomic<bool>> ended_;
  std::atomic<int32_t> stopRequested_{0};
  std::atomic<int> exitCode_{0};
};

}  // namespace tolvik
