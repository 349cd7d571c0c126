/*
 * Runs TcpSocket against FakeDevice loopback servers, checking parameter handling, connect
 * failures, packet framing limits, and receives ended by a peer close or by Interrupt.
 */
#include "protocol/tcp_socket.h"

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "protocol/test_packets.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

TEST(TcpSocketTest, InitRefusesUnknownSocketTypesAndCloseIsHarmless) {
  TcpSocket socket;
  EXPECT_EQ(socket.Init("127.0.0.1", 1, 3), 0);
  EXPECT_EQ(socket.Init("127.0.0.1", 1, 0), 0);
  EXPECT_EQ(socket.Init("127.0.0.1", 1, kSocketDatagram), 1);
  EXPECT_EQ(socket.Init("127.0.0.1", 1, kSocketStream), 1);
  socket.Close();
  socket.Close();
  EXPECT_FALSE(socket.IsOpen());
  uint8_t byte = 0;
  EXPECT_EQ(socket.SendAll(&byte, 1), -1);
  EXPECT_EQ(socket.RecvExact(&byte, 0), 0);
  EXPECT_EQ(socket.SendPacket(1, &byte), 0);
}

TEST(TcpSocketTest, UnusableAddressesFailToConnect) {
  FakeDevice device([](int, FakeDevice&) {});
  // Each of these fails before any connect: a host starting with a digit is resolved only as a
  // numeric address, and an empty host is refused outright.
  for (const char* host : {"1abc", "", "no-such-host.invalid", "999.1.1.1"}) {
    TcpSocket socket;
    ASSERT_EQ(socket.Init(host, device.port(), kSocketStream), 1);
    EXPECT_EQ(socket.Connect(), 0) << host;
    EXPECT_FALSE(socket.IsOpen()) << host;
  }
  TcpSocket negative;
  // A negative retry count runs no connect round, so Connect fails even against a listening
  // device.
  negative.connectRetries = -1;
  negative.Init("127.0.0.1", device.port(), kSocketStream);
  EXPECT_EQ(negative.Connect(), 0);
}

TEST(TcpSocketTest, RecvPacketReadsWholePacketsAndRefusesOversizedOnes) {
  FakeDevice device([](int fd, FakeDevice& d) {
    // 22 bytes: the 4-byte length word, 4 more of packet header, 4 of record header and 10 of
    // payload.
    FakeDevice::Send(fd, Packet({Frame(100, 10)}));   // 22 bytes
    FakeDevice::Send(fd, Bytes{0, 0, 0, 0});          // length 0
    // 112 bytes in all, 108 after the word, more than the 60 that a 64-byte buffer leaves.
    FakeDevice::Send(fd, Packet({Frame(100, 100)}));  // too big for 64 bytes
    d.WaitForPeerClose(fd);
  });
  TcpSocket socket;
  socket.Init("127.0.0.1", device.port(), kSocketStream);
  ASSERT_EQ(socket.Connect(), 1);
  uint8_t buffer[64];
  int total = -1;
  EXPECT_EQ(socket.RecvPacket(buffer, sizeof buffer, &total), 1);
  EXPECT_EQ(total, 22);
  total = -1;
  EXPECT_EQ(socket.RecvPacket(buffer, sizeof buffer, &total), 1);
  EXPECT_EQ(total, -1) << "a zero length word leaves the total alone";
  EXPECT_EQ(socket.RecvPacket(buffer, sizeof buffer, &total), 0);
}

TEST(TcpSocketTest, PeerCloseMidReadAndInterruptEndReceives) {
  FakeDevice device([](int fd, FakeDevice& d) {
    if (d.connections() == 1) {
      FakeDevice::Send(fd, Bytes{1, 2, 3});
      return;  // closes after three of four bytes
    }
    d.WaitForPeerClose(fd);  // silent
  });
  TcpSocket socket;
  socket.Init("127.0.0.1", device.port(), kSocketStream);
  ASSERT_EQ(socket.Connect(), 1);
  uint8_t buffer[4];
  // On the first connection the device sends three bytes and closes, so RecvExact sees end of
  // stream and returns 0.
  EXPECT_EQ(socket.RecvExact(buffer, 4), 0);

  // Reconnecting replaces the descriptor left open after the end of stream; the second connection
  // stays silent.
  ASSERT_EQ(socket.Connect(), 1);
  EXPECT_EQ(socket.WaitReadable(0), 0);
  std::thread interrupter([&] {
    SleepMs(100);
    socket.Interrupt();
  });
  int64_t start = MonotonicMs();
  // Interrupt wakes the wait through the eventfd, and RecvSome then closes the socket.
  EXPECT_EQ(socket.RecvExact(buffer, 4), -1);
  EXPECT_LT(MonotonicMs() - start, 3000);
  interrupter.join();
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_EQ(socket.Connect(), 0) << "stays interrupted until cleared";
  socket.ClearInterrupt();
  EXPECT_EQ(socket.Connect(), 1);
}

}  // namespace
}  // namespace tolvik
