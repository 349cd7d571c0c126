/*
 * Drives DeviceSession against a FakeDevice TCP server. Each test points the current login
 * settings at the fake's port, connects, and polls for a state, sink counters or status text.
 * Device scripts built with AfterRequests first read the session's login and live request, so
 * replies only come after both. Every packet the device reads is recorded under device.mutex and
 * compared with the packets the Build functions produce. The cases cover normal play and PTZ,
 * refused logins and foreign devices, failed connects, broken streams with reconnection, slow
 * delivery, closing while blocked, IPv6 and host names, OpenUrl and idle polls.
 */
#include "protocol/device_session.h"

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "protocol/test_packets.h"
#include "shell/session_settings.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

// This checks every 5 ms until the deadline passes, then once more, so a condition that becomes
// true just at the deadline still counts.
template <typename Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
  for (int64_t end = MonotonicMs() + ms; MonotonicMs() < end; SleepMs(5)) {
    if (pred()) return true;
  }
  return pred();
}

// The port is widened digit by digit because std::to_string gives narrow text. Channel 3 is the
// channel the expected login, live and PTZ packets carry.
void UseServer(int port, const std::u16string& host = u"127.0.0.1") {
  ServerRecord record;
  record.user = u"admin";
  record.password = u"secret";
  record.server = host;
  record.port = std::u16string(u"") + [&] {
    std::u16string s;
    for (char c : std::to_string(port)) s += static_cast<char16_t>(c);
    return s;
  }();
  SetCurrentLoginSettings(record);
  SetSelectedChannel(3);
}

// Reads the login and live request, records both, then runs `then`.
FakeDevice::Script AfterRequests(std::function<void(int, FakeDevice&)> then) {
  // Both reads are recorded even when empty. The rest of the script runs only when both arrived,
  // so a session that hung up early gets no reply.
  return [then](int fd, FakeDevice& device) {
    Bytes login = FakeDevice::ReadPacket(fd);
    Bytes live = FakeDevice::ReadPacket(fd);
    {
      std::lock_guard<std::mutex> guard(device.mutex);
      device.received.push_back(login);
      device.received.push_back(live);
    }
    if (!login.empty() && !live.empty()) then(fd, device);
  };
}

Bytes Greeting(uint16_t result = 1, const std::string& identity = kDeviceIdentityText) {
  return Packet({LoginResponse(result), Identity(identity)});
}
// The frame payload is filled with the low byte of the stamp. For example, stamp 200 gives 100
// bytes of value 200, as checked below.
Bytes MediaPacket(uint32_t stamp, size_t size = 100) {
  return Packet({FrameHeader(stamp), Frame(102, size, static_cast<uint8_t>(stamp))});
}

class DeviceSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnglishTexts();
    session.reset();
    sink = std::make_unique<RecordingSink>();
    session = std::make_unique<DeviceSession>(*sink);
  }
  std::unique_ptr<RecordingSink> sink;
  std::unique_ptr<DeviceSession> session;
};

TEST_F(DeviceSessionTest, LogsInReceivesTheStreamSendsPtzAndStops) {
  FakeDevice device(AfterRequests([](int fd, FakeDevice& d) {
    FakeDevice::Send(fd, Greeting());
    FakeDevice::Send(fd, Packet({StreamFormat(1, 512, 352, 288, 25)}));
    for (uint32_t i = 1; i <= 5; ++i) FakeDevice::Send(fd, MediaPacket(i * 40));
    Bytes ptz = FakeDevice::ReadPacket(fd);
    {
      std::lock_guard<std::mutex> guard(d.mutex);
      d.received.push_back(ptz);
    }
    d.WaitForPeerClose(fd);
  }));
  UseServer(device.port());
  // Connect returns at once, and state is still connecting because the thread has not received
  // anything yet. The stream format packet yields no frame, so five frames means all five media
  // packets arrived.
  EXPECT_EQ(session->Connect(), 1);
  EXPECT_EQ(session->state.load(), kStateConnecting);
  ASSERT_TRUE(WaitUntil([&] { return sink->inserted.load() == 5; }));
  EXPECT_EQ(session->state.load(), kStatePlaying);
  EXPECT_EQ(session->GetStatusText(), "Playing");
  auto frames = sink->Snapshot();
  EXPECT_EQ(frames[4].timeStamp, 200u);
  EXPECT_EQ(frames[4].data, Bytes(100, 200));

  // Command 1001 sends nothing, so the third packet the device reads must be the PTZ command.
  EXPECT_EQ(session->Control(1001, 11, 0), 0);
  EXPECT_EQ(session->Control(kControlPtz, 11, 0), 0);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> guard(device.mutex);
    return device.received.size() == 3;
  }));
  {
    std::lock_guard<std::mutex> guard(device.mutex);
    EXPECT_EQ(device.received[0], BuildLoginPacket("admin", "secret", 1, 3));
    EXPECT_EQ(device.received[1], BuildLiveRequestPacket(1, 3));
    EXPECT_EQ(device.received[2], BuildPtzPacket(3, 11)) << "only code 1002 sends";
  }
  int64_t start = MonotonicMs();
  session->Stop();
  EXPECT_LT(MonotonicMs() - start, 3000);
  EXPECT_EQ(session->state.load(), kStateStopped);
  EXPECT_EQ(session->GetStatusText(), "Stopped");
  EXPECT_FALSE(session->IsRunning());
  EXPECT_GE(sink->ends.load(), 2) << "the connect's close and the stop each end the stream";
}

// The first poll returns the error text and starts the stopper, which then moves the state to
// stopped. One connection only shows that these failures are not retried.
TEST_F(DeviceSessionTest, RefusedLoginOrForeignDeviceStopsAfterThePoll) {
  struct Case {
    uint16_t result;
    std::string identity;
    int32_t state;
    const char* status;
  } cases[] = {{2, kDeviceIdentityText, kStateBadUser, "Invalid user"},
               {9, kDeviceIdentityText, kStateLoginFailed, "Login failed..."},
               {1, "0123456789ABCDEF", kStateUnsupportedDevice, "Invalid Device"}};
  for (const Case& c : cases) {
    SetUp();
    FakeDevice device(AfterRequests([&c](int fd, FakeDevice& d) {
      FakeDevice::Send(fd, Greeting(c.result, c.identity));
      FakeDevice::Send(fd, Packet({StreamFormat(1, 512, 352, 288, 25), Frame(100, 10)}));
      d.WaitForPeerClose(fd);
    }));
    UseServer(device.port());
    session->Connect();
    ASSERT_TRUE(WaitUntil([&] { return session->state.load() == c.state; })) << c.status;
    // The pause gives the stream format and type-100 frame time to arrive, showing that they do
    // not set the state to playing.
    SleepMs(50);
    EXPECT_EQ(session->state.load(), c.state) << "no media record sets playing";
    EXPECT_EQ(session->GetStatusText(), c.status);
    ASSERT_TRUE(WaitUntil([&] { return session->state.load() == kStateStopped; })) << c.status;
    EXPECT_EQ(session->GetStatusText(), "Stopped");
    EXPECT_EQ(device.connections(), 1);
  }
}

TEST_F(DeviceSessionTest, FailedConnectAndEarlyCloseLeaveStateConnecting) {
  int freePort;
  {
    // The port is taken from a fake device that is destroyed before the connect.
    FakeDevice probe([](int, FakeDevice&) {});
    freePort = probe.port();
  }
  UseServer(freePort);
  session->Connect();
  ASSERT_TRUE(WaitUntil([&] { return session->GetStatusText() == "Fail connect"; }));
  EXPECT_EQ(session->state.load(), kStateConnecting);

  // The fake sends only the greeting, then its script returns. The poll must show Offline with
  // state still connecting, and no second connection may follow within 300 ms.
  FakeDevice device(AfterRequests([](int fd, FakeDevice&) { FakeDevice::Send(fd, Greeting()); }));
  UseServer(device.port());
  session->Connect();
  ASSERT_TRUE(WaitUntil([&] { return session->GetStatusText() == "Offline"; }));
  EXPECT_EQ(session->state.load(), kStateConnecting);
  SleepMs(300);
  EXPECT_EQ(device.connections(), 1) << "no automatic retry";
}

// Every way the stream can break while playing ends in state 17; the next poll reconnects.
TEST_F(DeviceSessionTest, BrokenStreamWhilePlayingIsLostAndThePollReconnects) {
  // Each tail follows one good media packet. The cases are: a close between packets, a close 30
  // bytes into a packet, a length word of 0, a length word near the 262144-byte receive buffer
  // size, and a length word of 2^31. Each must end in the lost state, after which one poll
  // reconnects.
  const Bytes media = MediaPacket(7);
  struct Case {
    const char* name;
    Bytes tail;
  } cases[] = {
      {"closed between packets", {}},
      {"closed mid-packet", Bytes(media.begin(), media.begin() + 30)},
      {"length word 0", {0, 0, 0, 0}},
      {"length word 262141", {0x00, 0x03, 0xFF, 0xFD, 1, 2, 3}},
      {"length word 2^31", {0x80, 0x00, 0x00, 0x00, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SetUp();
    FakeDevice device(AfterRequests([&c](int fd, FakeDevice& d) {
      FakeDevice::Send(fd, Greeting());
      FakeDevice::Send(fd, MediaPacket(40));
      // The second connection only serves and waits, so the reconnected session can reach playing.
      if (d.connections() > 1) return d.WaitForPeerClose(fd);
      d.Sleep(100);
      FakeDevice::Send(fd, c.tail);
    }));
    UseServer(device.port());
    session->Connect();
    ASSERT_TRUE(WaitUntil([&] { return session->state.load() == kStateConnectionLost; })) << c.name;
    EXPECT_EQ(sink->inserted.load(), 1) << c.name;
    EXPECT_EQ(session->GetStatusText(), "Connecting...") << c.name;
    EXPECT_NE(session->state.load(), kStateConnectionLost) << c.name;
    ASSERT_TRUE(WaitUntil([&] { return device.connections() == 2; })) << c.name;
    ASSERT_TRUE(WaitUntil([&] { return session->state.load() == kStatePlaying; })) << c.name;
    session->Stop();
  }
}

// A bad length word before any media shows Offline and leaves state at connecting, unlike a break
// while playing.
TEST_F(DeviceSessionTest, BadLengthBeforeMediaShowsOffline) {
  FakeDevice device(AfterRequests([](int fd, FakeDevice& d) {
    FakeDevice::Send(fd, Bytes{0x7F, 0xFF, 0xFF, 0xFF});
    d.WaitForPeerClose(fd);
  }));
  UseServer(device.port());
  session->Connect();
  ASSERT_TRUE(WaitUntil([&] { return session->GetStatusText() == "Offline"; }));
  EXPECT_EQ(session->state.load(), kStateConnecting);
}

// Each byte is sent separately with a 10 ms gap, so the wait allows 10 s. A failed send or an
// interrupted sleep ends the script.
TEST_F(DeviceSessionTest, OneByteEveryTenMillisecondsStillMakesWholePackets) {
  FakeDevice device(AfterRequests([](int fd, FakeDevice& d) {
    Bytes all = Greeting();
    Bytes media = Packet({FrameHeader(77), Frame(100, 20, 0x5A)});
    all.insert(all.end(), media.begin(), media.end());
    for (uint8_t byte : all) {
      if (!FakeDevice::Send(fd, Bytes{byte}) || !d.Sleep(10)) return;
    }
    d.WaitForPeerClose(fd);
  }));
  UseServer(device.port());
  session->Connect();
  ASSERT_TRUE(WaitUntil([&] { return sink->inserted.load() == 1; }, 10000));
  auto frames = sink->Snapshot();
  EXPECT_EQ(frames[0].data, Bytes(20, 0x5A));
  EXPECT_EQ(frames[0].timeStamp, 77u);
  EXPECT_EQ(session->state.load(), kStatePlaying);
}

TEST_F(DeviceSessionTest, CloseEndsABlockedSessionWellInsideThreeSeconds) {
  FakeDevice device(AfterRequests([](int fd, FakeDevice& d) {
    FakeDevice::Send(fd, Greeting());
    // The length word announces 100 bytes but only one follows, so the receive blocks with no
    // timeout from the peer.
    FakeDevice::Send(fd, Bytes{0, 0, 0, 100, 1});  // half a packet, then silence
    d.WaitForPeerClose(fd);
  }));
  UseServer(device.port());
  // The same session is reconnected three times. The delays hit the connect, the 500 ms pause, and
  // the blocked receive.
  for (int delay : {0, 200, 800}) {  // connecting, pausing, blocked in a receive
    session->Connect();
    SleepMs(delay);
    int64_t start = MonotonicMs();
    session->Close();
    EXPECT_LT(MonotonicMs() - start, 3000) << delay;
    EXPECT_FALSE(session->IsRunning()) << delay;
  }
}

TEST_F(DeviceSessionTest, ReachesServersByIpv6LiteralAndHostName) {
  for (const char16_t* host : {u"::1", u"localhost"}) {
    SetUp();
    FakeDevice device(AfterRequests([](int fd, FakeDevice& d) {
                        FakeDevice::Send(fd, Greeting());
                        FakeDevice::Send(fd, MediaPacket(1));
                        d.WaitForPeerClose(fd);
                      }),
                      std::u16string(host) == u"::1" ? AF_INET6 : AF_INET);
    UseServer(device.port(), host);
    session->Connect();
    EXPECT_TRUE(WaitUntil([&] { return session->state.load() == kStatePlaying; }))
        << static_cast<int>(host[0]);
    session->Stop();
  }
}

TEST_F(DeviceSessionTest, OpenUrlNeedsAllSevenFields) {
  FakeDevice device(AfterRequests([](int fd, FakeDevice& d) { d.WaitForPeerClose(fd); }));
  UseServer(device.port());
  // These three addresses are rejected, the first two lacking a field. The state stays 0 because
  // no connect was started.
  EXPECT_EQ(session->OpenUrl(u"rtsp://host:8000"), kOpenUrlUnusable);
  EXPECT_EQ(session->OpenUrl(u"rtsp://host:0:1435:0:0:3"), kOpenUrlUnusable);
  EXPECT_EQ(session->OpenUrl(u"rtsp://host:8000:1435:0:0"), kOpenUrlUnusable);
  EXPECT_EQ(session->state.load(), 0) << "an unusable address leaves the session idle";
  EXPECT_EQ(session->OpenUrl(u"rtsp://host:8000:1435:0:0:3"), 1);
  // Connect replaced the address with the current login settings.
  EXPECT_EQ(session->HostText(), "127.0.0.1");
  EXPECT_EQ(session->PortNumber(), device.port());
  EXPECT_EQ(session->SourceNumber(), 1u);
  EXPECT_EQ(session->ChannelSelection(), 3);
  ASSERT_TRUE(WaitUntil([&] { return device.connections() == 1; }));
  session->Stop();
}

// With no thread running, a connecting state returns an empty status text.
TEST_F(DeviceSessionTest, PollsInOtherStatesChangeNothing) {
  session->state.store(kStateConnecting);
  EXPECT_EQ(session->GetStatusText(), "");
  EXPECT_FALSE(session->IsRunning());
  session->state.store(kStateStopping);
  EXPECT_EQ(session->GetStatusText(), "Stopping");
  session->StopIfRunning();
  EXPECT_EQ(session->state.load(), kStateStopping) << "a stop in progress is not repeated";
}

}  // namespace
}  // namespace tolvik
