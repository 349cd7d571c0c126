/*
 * Tests for WorkerThread. A gated worker, whose body waits until it is released or asked to stop,
 * covers a second start, stop requests before and after a start, and a restart of an ended thread
 * whether it was joined or is still held. Two more workers cover an object that deletes itself and
 * an owner that forgets its running thread.
 */
#include "shell/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/kernel.h"
#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

class GatedWorker : public WorkerThread {
 public:
  // Either the stop flag or the release event ends the body's loop, so both are set before the
  // wait; waiting first would never return.
  ~GatedWorker() override {
    RequestStop();
    release.Set();
    WaitForExit();
  }
  int Run() override {
    ++runs;
    // Checks the stop flag between short waits on the release event, so either one ends the body.
    while (!StopRequested() && !release.Wait(5)) {
    }
    return 42;
  }
  Event release{true, false};
  std::atomic<int> runs{0};
};

TEST(WorkerThread, StartTwiceRefusesTheSecond) {
  GatedWorker worker;
  EXPECT_EQ(worker.IsRunning(), 0);
  EXPECT_EQ(worker.Start(), 1);
  EXPECT_EQ(worker.Start(), 0);
  EXPECT_EQ(worker.IsRunning(), 1);
  worker.release.Set();
  worker.WaitForExit();
  EXPECT_EQ(worker.runs.load(), 1);
  EXPECT_EQ(worker.ExitCode(), 42);
  // WaitForExit released the thread, and the body ran exactly once.
  EXPECT_FALSE(worker.HasThread());
}

TEST(WorkerThread, StopRequestEndsTheBodyAndRestartWorks) {
  GatedWorker worker;
  worker.RequestStop();  // never started: only the flag changes
  EXPECT_EQ(worker.IsRunning(), 0);
  ASSERT_EQ(worker.Start(), 1);
  EXPECT_FALSE(worker.StopRequested());  // Start clears the flag
  worker.RequestStop();
  worker.WaitForExit();
  EXPECT_EQ(worker.IsRunning(), 0);
  worker.WaitForExit();          // again: returns at once
  ASSERT_EQ(worker.Start(), 1);  // an ended thread may start again
  worker.release.Set();
  worker.WaitForExit();
  EXPECT_EQ(worker.runs.load(), 2);
}

TEST(WorkerThread, EndedButNotJoinedCanStartAgain) {
  GatedWorker worker;
  worker.release.Set();
  ASSERT_EQ(worker.Start(), 1);
  while (worker.IsRunning()) SleepMs(1);
  EXPECT_TRUE(worker.HasThread());
  EXPECT_EQ(worker.Start(), 1);
  worker.WaitForExit();
  EXPECT_EQ(worker.runs.load(), 2);
}

std::atomic<int> g_destroyed{0};
class SelfDeleting : public WorkerThread {
 public:
  explicit SelfDeleting(Event* done) : done_(done) { SetAutoDelete(true); }
  ~SelfDeleting() override {
    ++g_destroyed;
    done_->Set();
  }
  int Run() override { return 0; }

 private:
  Event* done_;
};

TEST(WorkerThread, AutoDeleteDestroysTheObjectAfterItsBody) {
  Event done(true, false);
  // Not deleted here: with auto delete on, the destructor is expected to run after the body
  // returns, and it sets done.
  auto* worker = new SelfDeleting(&done);
  ASSERT_EQ(worker->Start(), 1);
  // Waits up to 5000 for the destructor to signal.
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_EQ(g_destroyed.load(), 1);
}

// An owner that starts its thread and forgets to stop it: the body only uses
// the base's stop flag and what it was handed.
class Forgetful : public WorkerThread {
 public:
  Forgetful(Event* started, std::atomic<bool>* ended) : started_(started), ended_(ended) {}
  int Run() override {
    started_->Set();
    while (!StopRequested()) SleepMs(1);
    ended_->store(true);
    return 0;
  }

 private:
  Event* started_;
  std::atomic<bool>* ended_;
};

TEST(WorkerThreadDeathTest, AnOwnerThatForgetsItsRunningThreadIsFoundNotDetached) {
  // The threadsafe style re-runs the test binary for the death statement, which matters because
  // the worker starts another thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Event started(true, false);
  std::atomic<bool> ended{false};
  // The worker goes out of scope while its body still runs, leaving the stop and wait to the base
  // destructor.
  auto forget = [&] {
    Forgetful worker(&started, &ended);
    ASSERT_EQ(worker.Start(), 1);
    ASSERT_TRUE(started.Wait(5000));
  };
#ifdef NDEBUG
  // Release builds log the fault, then stop the thread and wait for it.
  auto folder =
      std::filesystem::temp_directory_path() / ("tolvik-worker-" + std::to_string(::getpid()));
  // A folder per process id keeps this run's log apart from other runs.
  std::filesystem::create_directories(folder);
  ASSERT_EQ(GetLog().Open(LogCreation::kCreateAlways, folder.string()), 1);
  forget();
  // The body sets ended only after it sees the stop flag, so true here means the base destructor
  // stopped the body and waited for it.
  EXPECT_TRUE(ended.load()) << "the destructor waited for the body";
  GetLog().Close();
  std::ifstream in(folder / kLogFileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("still running when its owner was destroyed"), std::string::npos);
  std::filesystem::remove_all(folder);
#else
  // Debug builds assert in the base destructor, so the death message is expected.
  EXPECT_DEATH(forget(), "still running");
#endif
}

}  // namespace
}  // namespace tolvik
