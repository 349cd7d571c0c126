// The stream supervisor over real device sessions: a dropped connection is
// made again after the first back-off step, a refused password is tried once.
#include <gtest/gtest.h>

#include <functional>

#include "platform/kernel.h"
#include "shell/status_texts.h"
#include "stream/stream_supervisor.h"
#include "tests/protocol_e2e_device.h"

namespace tolvik {
namespace {

using testing::SimulatedDevice;

// Polls the condition every 10 ms until it holds or ms milliseconds pass. It then checks once
// more, so a condition that turns true right at the deadline still counts.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  for (int64_t end = MonotonicMs() + ms; MonotonicMs() < end; SleepMs(10)) {
    if (done()) return true;
  }
  return done();
}

// Logs in on the simulated device's port with the given password and always asks for channel 2;
// the first test expects the device to log this as "request channel=2".
StreamKey KeyFor(SimulatedDevice& device, const std::string& password) {
  StreamKey key;
  key.login = testing::SimulatorLogin(device.WaitForPort(), password);
  key.channel = 2;
  return key;
}

// The device runs with --close-after 1.5, so the first session drops while playing. The supervisor
// must count one failure, wait about a second (at least 900 ms), then log in a second time.
TEST(StreamE2eTest, DroppedConnectionPlaysAgainAfterTheFirstStep) {
  SetEnglishTexts();
  SimulatedDevice device({"--close-after", "1.5"});
  StreamSupervisor stream(KeyFor(device, "admin"));
  stream.Start();
  ASSERT_TRUE(WaitUntil([&] { return stream.State() == StreamState::kPlaying; }, 10000));
  EXPECT_TRUE(device.WaitForLine("request channel=2", 1000));
  ASSERT_TRUE(WaitUntil([&] { return stream.State() == StreamState::kRetrying; }, 5000));
  const int64_t lost = MonotonicMs();
  EXPECT_EQ(stream.Status().failures, 1);
  ASSERT_TRUE(WaitUntil([&] { return stream.State() == StreamState::kPlaying; }, 10000));
  EXPECT_GE(MonotonicMs() - lost, 900) << "waited out the first step";
  EXPECT_EQ(device.CountLines("login "), 2);
  EXPECT_EQ(stream.Attempts(), 2);
}

TEST(StreamE2eTest, WrongPasswordIsTriedOnce) {
  SetEnglishTexts();
  SimulatedDevice device({});
  StreamSupervisor stream(KeyFor(device, "wrong"));
  stream.Start();
  // A refused login must end in kBadUser. The device must still log only one login after sleeping
  // past the first back-off step.
  ASSERT_TRUE(WaitUntil([&] { return stream.State() == StreamState::kBadUser; }, 10000));
  EXPECT_EQ(StreamStatusText(stream.Status(), MonotonicMs()), u"Invalid user");
  SleepMs(1500);  // past the first back-off step
  EXPECT_EQ(device.CountLines("login "), 1);
  EXPECT_EQ(stream.Attempts(), 1);
}

}  // namespace
}  // namespace tolvik
