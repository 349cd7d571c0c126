// The client session against the device simulator on loopback, with the real
// frame queue behind it.
#include <gtest/gtest.h>

#include "media/queue_sink.h"
#include "platform/kernel.h"
#include "protocol/device_session.h"
#include "shell/session_settings.h"
#include "shell/status_texts.h"
#include "tests/protocol_e2e_device.h"

namespace tolvik {
namespace {

using testing::SimulatedDevice;

template <typename Pred>
bool WaitUntil(Pred pred, int ms) {
  // Polls every 10 ms until the deadline, then checks once more, so a condition that comes true
  // right at the end still counts.
  for (int64_t end = MonotonicMs() + ms; MonotonicMs() < end; SleepMs(10)) {
    if (pred()) return true;
  }
  return pred();
}

class ProtocolE2eTest : public ::testing::Test {
 protected:
  // Starts the simulator and points the login settings at it.
  void StartDevice(std::vector<std::string> options, const std::string& password = "admin") {
    device = std::make_unique<SimulatedDevice>(std::move(options));
    int port = device->WaitForPort();
    ASSERT_GT(port, 0) << "simulator did not start";
    SetCurrentLoginSettings(testing::SimulatorLogin(port, password));
    // Channel 3 is what the simulator should see requested, checked as "request channel=3".
    SetSelectedChannel(3);
    SetEnglishTexts();
    // The old session holds a reference to the old sink, so it must go before that sink is
    // replaced below.
    session.reset();
    sink = std::make_unique<QueueSink>();
    // A raw pointer into the sink; it stays valid for as long as sink is not replaced.
    queue = &sink->Queue();
    session = std::make_unique<DeviceSession>(*sink);
  }
  void TearDown() override {
    // The session goes before the simulator, and both resets are harmless when repeated, as the
    // looping tests call TearDown themselves before the framework does.
    session.reset();
    device.reset();
  }
  bool WaitForState(int32_t state, int ms = 10000) {
    return WaitUntil([&] { return session->state.load() == state; }, ms);
  }
  // Polls the status text once a second, as the player view does.
  std::string PollUntil(const std::string& text, int ms) {
    std::string last;
    // The last text read is returned even on time-out, so a failed expectation shows what the
    // session said instead.
    WaitUntil([&] { return (last = session->GetStatusText()) == text; }, ms);
    return last;
  }

  std::unique_ptr<SimulatedDevice> device;
  std::unique_ptr<QueueSink> sink;
  FrameQueue* queue = nullptr;
  std::unique_ptr<DeviceSession> session;
};

TEST_F(ProtocolE2eTest, PlaysTheChosenChannelAndSendsPtz) {
  StartDevice({});
  ASSERT_EQ(session->Connect(), 1);
  ASSERT_TRUE(WaitForState(kStatePlaying));
  EXPECT_EQ(session->GetStatusText(), "Playing");
  EXPECT_TRUE(device->WaitForLine("login user=admin result=1", 2000));
  EXPECT_TRUE(device->WaitForLine("request channel=3", 2000));
  ASSERT_TRUE(WaitUntil([&] { return queue->GetFrameCount() >= 10; }, 5000));
  SystemPacket sp = queue->GetCurrentSystemPacket();
  EXPECT_EQ(sp.width, 352);
  EXPECT_EQ(sp.height, 288);
  EXPECT_EQ(sp.frameRate, 25);
  // Frames are whole access units in byte-stream form.
  std::unique_ptr<MediaFrame> frame;
  // Frame data is read from its fourth byte below, so more than four is required.
  ASSERT_GT(queue->PopFrame(&frame), 4);
  const uint8_t* bytes = frame->Data();
  // Accepts either a three-byte start code (00 00 01) or a four-byte one (00 00 00 01).
  EXPECT_TRUE(bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[3] == 1));

  session->Control(kControlPtz, 11, 0);
  session->Control(kControlPtz, 0, 0);
  EXPECT_TRUE(device->WaitForLine("ptz channel=3 code=11", 3000));
  EXPECT_TRUE(device->WaitForLine("ptz channel=3 code=0", 3000));
  session->Stop();
  EXPECT_EQ(session->GetStatusText(), "Stopped");
  // Stopping also empties the frame queue.
  EXPECT_EQ(queue->GetFrameCount(), 0);
}

TEST_F(ProtocolE2eTest, WrongPasswordShowsInvalidUserThenStops) {
  StartDevice({}, "wrong");
  session->Connect();
  ASSERT_TRUE(WaitForState(kStateBadUser));
  EXPECT_TRUE(device->WaitForLine("login user=admin result=2", 2000));
  EXPECT_EQ(session->GetStatusText(), "Invalid user");
  // The bad-user state is shown first and is then followed by Stopped without another Connect.
  EXPECT_EQ(PollUntil("Stopped", 5000), "Stopped");
  EXPECT_EQ(session->state.load(), kStateStopped);
}

TEST_F(ProtocolE2eTest, ForcedLoginFailureAndForeignDeviceStop) {
  struct Case {
    std::vector<std::string> options;
    int32_t state;
    std::string text;
  } cases[] = {{{"--login-result", "5"}, kStateLoginFailed, "Login failed..."},
               {{"--identity", "ABCDEF0123456789"}, kStateUnsupportedDevice, "Invalid Device"}};
  for (const Case& c : cases) {
    StartDevice(c.options);
    session->Connect();
    ASSERT_TRUE(WaitForState(c.state)) << c.text;
    EXPECT_EQ(session->GetStatusText(), c.text);
    EXPECT_EQ(PollUntil("Stopped", 5000), "Stopped") << c.text;
    // Neither a forced login failure nor a foreign identity may lead the session to log in again.
    EXPECT_EQ(device->CountLines("login "), 1) << "no reconnect after " << c.text;
    // Each case needs its own simulator and session, so the first case's pair is torn down here
    // before the next StartDevice.
    TearDown();
  }
}

TEST_F(ProtocolE2eTest, FragmentedPacketsStillPlay) {
  StartDevice({"--fragment", "7"});
  session->Connect();
  ASSERT_TRUE(WaitForState(kStatePlaying));
  EXPECT_TRUE(WaitUntil([&] { return queue->GetFrameCount() >= 3; }, 5000));
}

TEST_F(ProtocolE2eTest, DroppedConnectionIsLostAndThePollReconnects) {
  StartDevice({"--close-after", "1.5"});
  session->Connect();
  ASSERT_TRUE(WaitForState(kStatePlaying));
  ASSERT_TRUE(WaitForState(kStateConnectionLost, 5000));
  EXPECT_EQ(session->GetStatusText(), "Connecting...");
  // The simulator logs "closed" when it drops the connection after 1.5 s; the reconnect below is
  // the second login.
  EXPECT_TRUE(device->WaitForLine("closed", 1000));
  ASSERT_TRUE(WaitForState(kStatePlaying));
  EXPECT_EQ(device->CountLines("login "), 2);
  session->Stop();
}

TEST_F(ProtocolE2eTest, AbsurdLengthWordEndsTheConnectionWithoutHarm) {
  // Each fault starts after a second of normal play and must end only in a lost connection, never
  // a crash or a hang.
  for (const char* fault : {"--bad-length", "--zero-length", "--close-mid-packet"}) {
    StartDevice({"--fault-after", "1", fault});
    session->Connect();
    ASSERT_TRUE(WaitForState(kStatePlaying)) << fault;
    ASSERT_TRUE(WaitForState(kStateConnectionLost, 5000)) << fault;
    TearDown();
  }
}

TEST_F(ProtocolE2eTest, OversizedPacketsAreDroppedButTheConnectionStays) {
  StartDevice({"--oversize"});
  session->Connect();
  ASSERT_TRUE(WaitForState(kStatePlaying));
  // Every packet the simulator sends is oversized, so the queue stays empty while the connection
  // and its single login remain.
  SleepMs(1500);
  EXPECT_EQ(queue->GetFrameCount(), 0);
  EXPECT_EQ(session->state.load(), kStatePlaying);
  EXPECT_EQ(device->CountLines("login "), 1);
}

// Takes about 25 seconds: three 8-second waits without a packet.
TEST_F(ProtocolE2eTest, SlowSilentDeviceIsLostAfterTwentyFourSecondsAndReconnected) {
  StartDevice({"--stall-after", "1"});
  session->Connect();
  ASSERT_TRUE(WaitForState(kStatePlaying));
  // Silence is timed from the moment playing is seen; the stall starts a second after the start,
  // so the measured span is somewhat under the full wait for loss.
  int64_t playing = MonotonicMs();
  ASSERT_TRUE(WaitForState(kStateConnectionLost, 40000));
  int64_t silent = MonotonicMs() - playing;
  EXPECT_GT(silent, 20000);
  EXPECT_EQ(session->GetStatusText(), "Connecting...");
  ASSERT_TRUE(WaitForState(kStatePlaying));
  EXPECT_EQ(device->CountLines("login "), 2);
  session->Stop();
}

}  // namespace
}  // namespace tolvik
