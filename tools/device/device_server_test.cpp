/*
 * End-to-end tests of the simulated device over loopback TCP. RunningServer starts a DeviceServer
 * on a free port and runs it on a thread for the life of a test. RawClient builds client packets
 * byte by byte and reads the device's packets back whole. Replies are compared with the Build
 * functions of the wire code or checked at fixed byte offsets. The log lines the server writes go
 * to a RecordingSink, which tests wait on because they arrive from connection threads.
 */
#include "tools/device/device_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace tolvik::device {
namespace {

class RecordingSink final : public LineSink {
 public:
  // Called from connection threads; each new line wakes every waiter so they can re-check for the
  // line they want.
  void Line(const std::string& line) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  // The whole line must match exactly. Returns false if it has not appeared within ms
  // milliseconds.
  bool WaitFor(const std::string& line, int ms = 3000) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] {
      return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    });
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// Runs a server on a free loopback port for the length of a test.
class RunningServer {
 public:
  explicit RunningServer(DeviceOptions options) {
    // Limits libavutil logging to errors.
    av_log_set_level(AV_LOG_ERROR);
    // Port 0 makes the kernel pick a free port, so tests can run side by side.
    options.port = 0;
    StreamSettings settings;
    settings.options = options;
    settings.width = options.width;
    settings.height = options.height;
    server_ = std::make_unique<DeviceServer>(settings, &sink);
    std::string error;
    listening_ = server_->Listen(&error);
    EXPECT_TRUE(listening_) << error;
    // Run is started only when Listen succeeded; otherwise the destructor finds no joinable
    // thread.
    if (listening_) thread_ = std::thread([this] { server_->Run(); });
  }
  // Stop then join ends Run, which joins every connection. sink is declared before server_, so the
  // server and its threads are destroyed before the sink they write to.
  ~RunningServer() {
    server_->Stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return server_->port(); }
  RecordingSink sink;

 private:
  std::unique_ptr<DeviceServer> server_;
  std::thread thread_;
  bool listening_ = false;
};

// A bare client speaking the bytes of the format directly.
class RawClient {
 public:
  // The client always dials IPv4 loopback, which matches the default listen address of 127.0.0.1.
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }

  void Send(const Bytes& b) {
    // ASSERT inside a void helper ends only this call, not the test.
    ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
  }

  // 76 bytes: the length word (72 bytes follow it), marker 1, then a type-40 preamble record with
  // payload 4, 1, then a type-41 login record of 56 bytes starting at offset 16. Its payload
  // starts at 20, so the user is at payload offset 0, the password at 32, the source at 48 and the
  // channel byte at 53, matching ParseClientPacket.
  void Login(const std::string& user, const std::string& password, int channel) {
    Bytes p(76, 0);
    PutU32BE(p.data(), 72);
    PutU32LE(p.data() + 4, 1);
    PutU16LE(p.data() + 8, 40);
    PutU16LE(p.data() + 10, 4);
    PutU16LE(p.data() + 12, 4);
    PutU16LE(p.data() + 14, 1);
    PutU16LE(p.data() + 16, 41);
    PutU16LE(p.data() + 18, 56);
    std::copy(user.begin(), user.end(), p.begin() + 20);
    std::copy(password.begin(), password.end(), p.begin() + 52);
    PutU32LE(p.data() + 68, 1);
    p[73] = static_cast<uint8_t>(channel);
    Send(p);
  }
  // A type-44 record of 8 bytes: source 1 at payload offset 0, and the selection at payload offset
  // 4, which the parser reads; offset 5 is also set.
  void Request(int channel) {
    Bytes p(20, 0);
    PutU32BE(p.data(), 16);
    PutU32LE(p.data() + 4, 2);
    PutU16LE(p.data() + 8, 44);
    PutU16LE(p.data() + 10, 8);
    PutU32LE(p.data() + 12, 1);
    p[16] = p[17] = static_cast<uint8_t>(channel);
    Send(p);
  }
  // The marker is left at 0. Payload offset 4 holds the channel and offset 5 the PTZ code.
  void Ptz(int channel, int code) {
    Bytes p(20, 0);
    PutU32BE(p.data(), 16);
    PutU16LE(p.data() + 8, 51);
    PutU16LE(p.data() + 10, 8);
    PutU32LE(p.data() + 12, 1);
    p[16] = static_cast<uint8_t>(channel);
    p[17] = static_cast<uint8_t>(code);
    Send(p);
  }

  // Reads up to n bytes within ms; fewer when the peer closes or time runs out.
  Bytes Read(size_t n, int ms = 3000, bool* closed = nullptr) {
    // Each recv asks for at most the bytes still wanted, so the next packet is left in the socket
    // for a later read. closed is set only when recv returns 0 or an error, not on timeout.
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      pollfd p = {fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      uint8_t buffer[65536];
      const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      if (got <= 0) {
        if (closed) *closed = true;
        break;
      }
      out.insert(out.end(), buffer, buffer + got);
    }
    return out;
  }
  // Reads one whole packet (header included); empty on close or time-out.
  Bytes ReadPacket(int ms = 3000) {
    // The length word counts the bytes after itself. For example, a login response is 8 header
    // bytes plus a 4-byte record header plus a 4-byte payload, which gives 16 bytes in all and a
    // length word of 12.
    Bytes head = Read(4, ms);
    if (head.size() < 4) return {};
    Bytes rest = Read(GetU32BE(head.data()), ms);
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  }

 private:
  int fd_;
  bool connected_ = false;
};

uint16_t FirstRecordType(const Bytes& packet) {
  // Offset 8 is the type of the first record, which follows the 8-byte packet header.
  return packet.size() >= 12 ? GetU16LE(packet.data() + 8) : 0;
}

TEST(DeviceServer, AcceptedLoginGetsIdentityFormatAndPacedFrames) {
  DeviceOptions options;
  options.verbose = true;
  RunningServer server(options);
  RawClient client(server.port());
  ASSERT_TRUE(client.connected());
  client.Login("admin", "admin", 3);
  client.Request(3);
  // All three requests are sent before any reply is read; the server must handle them in order
  // from one stream.
  client.Ptz(3, 11);

  EXPECT_EQ(client.ReadPacket(), BuildLoginResponsePacket(1));
  EXPECT_EQ(client.ReadPacket(), BuildIdentityPacket(kDeviceIdentity));
  const Bytes format = client.ReadPacket();
  ASSERT_EQ(FirstRecordType(format), TLV_STREAM_FORMAT);
  // The format payload starts at 12: width at +12, height at +14, fps byte at +16 and mode byte at
  // +2.
  EXPECT_EQ(GetU16LE(format.data() + 12 + 12), 352);
  EXPECT_EQ(GetU16LE(format.data() + 12 + 14), 288);
  EXPECT_EQ(format[12 + 16], 25);
  EXPECT_EQ(format[12 + 2], 1);

  // Ten frames: time stamps 40 ms apart, the first a key frame (type 100).
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < 10; ++i) {
    const Bytes frame = client.ReadPacket();
    ASSERT_EQ(FirstRecordType(frame), TLV_FRAME_HEADER);
    // The frame header payload starts at 12 with the time stamp at +8. At 25 fps the stamps are
    // 1000/25 = 40 ms apart.
    EXPECT_EQ(GetU32LE(frame.data() + 12 + 8), i * 40);
    // The second record starts at 8 + 4 + 12 = 24. Its type is there and its length at 26, and its
    // data starts at 28.
    EXPECT_EQ(GetU16LE(frame.data() + 24), i == 0 ? TLV_FRAME_DATA_100 : TLV_FRAME_DATA_102);
    // The size must equal 28 plus the frame length, so no padding records follow.
    EXPECT_EQ(frame.size(), 28u + GetU16LE(frame.data() + 26));
  }
  // Paced, not sent in a burst (loose bound: the machine is shared).
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  EXPECT_TRUE(server.sink.WaitFor("ptz channel=3 code=11"));
  const auto lines = server.sink.lines();
  ASSERT_GE(lines.size(), 3u);
  // The login line comes first and the request line second; the frame and ptz lines come later.
  EXPECT_EQ(lines[0], "login user=admin result=1");
  EXPECT_EQ(lines[1], "request channel=3");
  const auto frame_line = std::find_if(
      lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("frame ", 0) == 0; });
  ASSERT_NE(frame_line, lines.end());
  EXPECT_EQ(frame_line->rfind("frame ts=0 mono=", 0), 0u) << *frame_line;
  EXPECT_NE(frame_line->find(" key=1 channel=3 conn=1"), std::string::npos) << *frame_line;
}

TEST(DeviceServer, LoginResults) {
  struct Case {
    std::optional<int> forced;
    std::string user, password;
    int result;
    std::string line;
  } cases[] = {
      {std::nullopt, "admin", "wrong", 2, "login user=admin result=2"},
      {std::nullopt, "ad min\n", "admin", 2, "login user=ad\\x20min\\x0A result=2"},
      {5, "admin", "admin", 5, "login user=admin result=5"},
  };
  for (const Case& c : cases) {
    DeviceOptions options;
    options.login_result = c.forced;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login(c.user, c.password, 0);
    client.Request(0);
    EXPECT_EQ(client.ReadPacket(), BuildLoginResponsePacket(static_cast<uint16_t>(c.result)));
    EXPECT_TRUE(server.sink.WaitFor(c.line)) << c.line;
    // A refused client gets nothing more: no identity, no stream.
    EXPECT_TRUE(client.ReadPacket(300).empty());
  }
}

TEST(DeviceServer, ForeignIdentity) {
  DeviceOptions options;
  options.identity = "0000000000000000";
  RunningServer server(options);
  RawClient client(server.port());
  client.Login("admin", "admin", 0);
  // The login response is read and discarded.
  client.ReadPacket();
  EXPECT_EQ(client.ReadPacket(), BuildIdentityPacket("0000000000000000"));
}

// With fragment 3 and no delay, the client must still read the same whole packets, in order, as in
// the unfragmented case.
TEST(DeviceServer, FragmentsCarryTheSameBytes) {
  DeviceOptions options;
  options.fragment = 3;
  options.fragment_delay_ms = 0;
  RunningServer server(options);
  RawClient client(server.port());
  client.Login("admin", "admin", 1);
  client.Request(1);
  EXPECT_EQ(client.ReadPacket(), BuildLoginResponsePacket(1));
  EXPECT_EQ(client.ReadPacket(), BuildIdentityPacket(kDeviceIdentity));
  EXPECT_EQ(FirstRecordType(client.ReadPacket()), TLV_STREAM_FORMAT);
  EXPECT_EQ(FirstRecordType(client.ReadPacket()), TLV_FRAME_HEADER);
}

TEST(DeviceServer, PacketFaults) {
  {
    DeviceOptions options;
    options.bad_length = 262141;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login("admin", "admin", 0);
    // 16 bytes is the whole login response; only its length word is replaced, and its record type
    // at offset 8 is intact.
    const Bytes head = client.Read(16);
    ASSERT_EQ(head.size(), 16u);
    EXPECT_EQ(GetU32BE(head.data()), 262141u);  // the login response with a bad length word
    EXPECT_EQ(GetU16LE(head.data() + 8), TLV_LOGIN_RESPONSE);
    EXPECT_TRUE(server.sink.WaitFor("fault bad-length"));
  }
  {
    DeviceOptions options;
    options.zero_length = true;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login("admin", "admin", 0);
    const Bytes head = client.Read(4);
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(GetU32BE(head.data()), 0u);
  }
  {
    DeviceOptions options;
    options.close_mid_packet = true;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login("admin", "admin", 0);
    bool closed = false;
    const Bytes got = client.Read(100, 3000, &closed);
    EXPECT_TRUE(closed);
    // Half of the 16-byte login response, 8 bytes, arrives before the server closes.
    EXPECT_EQ(got.size(), BuildLoginResponsePacket(1).size() / 2);
    EXPECT_TRUE(server.sink.WaitFor("closed"));
  }
  {
    DeviceOptions options;
    options.oversize = true;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login("admin", "admin", 0);
    client.Request(0);
    client.ReadPacket();
    client.ReadPacket();
    // Two reads skip the login response and the identity. The third packet is the stream format,
    // which stays within the client's 65536-byte limit, while the frame after it goes above it.
    EXPECT_LE(client.ReadPacket().size(), kClientMaxPacket);  // stream format stays normal
    const Bytes frame = client.ReadPacket();
    EXPECT_GT(frame.size(), kClientMaxPacket);
    EXPECT_EQ(FirstRecordType(frame), TLV_FRAME_HEADER);
  }
}

TEST(DeviceServer, CloseAndStallAfter) {
  {
    DeviceOptions options;
    options.close_after = 0.3;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login("admin", "admin", 0);
    client.Request(0);
    bool closed = false;
    // Reads up to 16 MiB for up to 5 s; the loop ends early once the server closes after 0.3 s.
    client.Read(1 << 24, 5000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(server.sink.WaitFor("fault close-after"));
  }
  {
    DeviceOptions options;
    options.stall_after = 0.3;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login("admin", "admin", 0);
    client.Request(0);
    ASSERT_TRUE(server.sink.WaitFor("fault stall-after"));
    // Whatever was sent before the stall is drained for 300 ms, so that the 700 ms read below sees
    // only silence.
    client.Read(1 << 24, 300);  // whatever was in flight
    bool closed = false;
    EXPECT_TRUE(client.Read(1, 700, &closed).empty());
    // The connection stays open while silent, and the PTZ command below is still read and logged.
    EXPECT_FALSE(closed);
    // Still listening to the client while silent.
    client.Ptz(0, 4);
    EXPECT_TRUE(server.sink.WaitFor("ptz channel=0 code=4"));
  }
  {
    // Silent from the start: the login is read and printed but not answered.
    DeviceOptions options;
    options.stall_after = 0;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login("admin", "admin", 0);
    EXPECT_TRUE(server.sink.WaitFor("login user=admin result=1"));
    bool closed = false;
    EXPECT_TRUE(client.Read(1, 500, &closed).empty());
    EXPECT_FALSE(closed);
  }
}

TEST(DeviceServer, ServesSeveralClientsWithTheirOwnChannels) {
  // Each client logs in on its own channel and must get its own first frame as a key frame (type
  // 100).
  RunningServer server(DeviceOptions{});
  RawClient a(server.port()), b(server.port());
  a.Login("admin", "admin", 2);
  b.Login("admin", "admin", 9);
  a.Request(2);
  b.Request(9);
  for (RawClient* c : {&a, &b}) {
    // Three reads skip the login response, the identity and the stream format.
    c->ReadPacket();
    c->ReadPacket();
    c->ReadPacket();
    EXPECT_EQ(GetU16LE(c->ReadPacket().data() + 24), TLV_FRAME_DATA_100);
  }
  EXPECT_TRUE(server.sink.WaitFor("request channel=2"));
  EXPECT_TRUE(server.sink.WaitFor("request channel=9"));
}

// A camera the device lacks gets no video, and the connection stays usable:
// the same client then asks for a page with one of the device's cameras.
TEST(DeviceServer, CamerasBeyondTheDeviceGetNoVideo) {
  DeviceOptions options;
  options.channels = 4;
  RunningServer server(options);
  RawClient client(server.port());
  client.Login("admin", "admin", 0);
  EXPECT_EQ(client.ReadPacket(), BuildLoginResponsePacket(1));
  client.ReadPacket();  // identity
  // With 4 channels, selections 4, 15, 17 and 23 are each answered only with an "unavailable" log
  // line.
  for (int selection : {4, 15, 17, 23}) {
    client.Request(selection);
    const std::string line = "unavailable channel=" + std::to_string(selection);
    EXPECT_TRUE(server.sink.WaitFor(line)) << line;
  }
  bool closed = false;
  // The client got nothing and the connection is still open after those requests.
  EXPECT_TRUE(client.Read(1, 300, &closed).empty());
  EXPECT_FALSE(closed);

  client.Request(21);  // cameras 8-16: none on this device
  client.Request(20);  // cameras 1-9: four of them
  EXPECT_TRUE(server.sink.WaitFor("unavailable channel=21"));
  EXPECT_EQ(FirstRecordType(client.ReadPacket()), TLV_STREAM_FORMAT);
  EXPECT_EQ(GetU16LE(client.ReadPacket().data() + 24), TLV_FRAME_DATA_100);
}

// --record keeps what each connection sent, access unit after access unit.
TEST(DeviceServer, RecordsEachConnectionsStream) {
  char folder[] = "/tmp/tolvik-device-record-XXXXXX";
  // mkdtemp replaces the XXXXXX in folder in place with a unique name.
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::vector<uint8_t> sent;
  {
    DeviceOptions options;
    options.record = folder;
    RunningServer server(options);
    RawClient client(server.port());
    client.Login("admin", "admin", 22);
    client.Request(22);
    client.ReadPacket();
    client.ReadPacket();
    client.ReadPacket();
    // Saves the frame data after the 28-byte frame header of the first three frames.
    for (int i = 0; i < 3; ++i) {
      const Bytes frame = client.ReadPacket();
      ASSERT_GT(frame.size(), 28u);
      sent.insert(sent.end(), frame.begin() + 28, frame.end());
    }
  }
  // The file is named after connection 1 and selection 22.
  const std::string path = std::string(folder) + "/conn1-ch22.h264";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr) << path;
  // The buffer is 1 MiB larger than the data sent, because the server may have recorded more
  // frames after the three read.
  std::vector<uint8_t> recorded(sent.size() + (1 << 20));
  recorded.resize(std::fread(recorded.data(), 1, recorded.size(), file));
  std::fclose(file);
  std::remove(path.c_str());
  rmdir(folder);
  ASSERT_GE(recorded.size(), sent.size());
  // The recording must start with exactly the bytes of those frames.
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), recorded.begin()));
}

}  // namespace
}  // namespace tolvik::device
