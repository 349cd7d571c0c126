#include "shell/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel.h"

namespace tolvik {
namespace {

class GatedWorker : public WorkerThread {
 public:
  ~GatedWorker() override {
    RequestStop();
    release.Set();
    WaitForExit();
  }
  int Run() override {
    ++runs;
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
  auto* worker = new SelfDeleting(&done);
  ASSERT_EQ(worker->Start(), 1);
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_EQ(g_destroyed.load(), 1);
}

}  // namespace
}  // namespace tolvik
