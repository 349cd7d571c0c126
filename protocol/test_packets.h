// Test helpers: packets and records in the device's framing, a recording frame
// sink, and a scripted one-connection device server on loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/stream_sink.h"
#include "protocol/wire_format.h"

namespace tolvik::testing {

using Bytes = std::vector<uint8_t>;

// Little-endian writers matching the record header layout that TlvWalker reads.
inline void AppendLe16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendLe32(Bytes& out, uint32_t v) {
  AppendLe16(out, static_cast<uint16_t>(v));
  AppendLe16(out, static_cast<uint16_t>(v >> 16));
}

// One record: header (type, declared length) and the payload bytes given.
inline Bytes Record(uint16_t type, const Bytes& payload, int declaredLength = -1) {
  Bytes out;
  AppendLe16(out, type);
  // A nonnegative declaredLength replaces the payload size in the header, cut to 16 bits, so tests
  // can build records whose length disagrees with their bytes.
  AppendLe16(out, static_cast<uint16_t>(declaredLength < 0 ? payload.size() : declaredLength));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A packet around the records: big-endian length, marker 0.
inline Bytes Packet(const std::vector<Bytes>& records, uint32_t marker = 0) {
  // Example: one Frame(100, 10) record of 14 bytes gives size 22 and a length word of 18, the
  // bytes after the word.
  size_t size = 8;
  for (const Bytes& r : records) size += r.size();
  Bytes out(size, 0);
  uint32_t length = static_cast<uint32_t>(size - 4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  // The marker is written low byte first, as StartPacket does in the wire format.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(marker >> (8 * i));
  size_t at = 8;
  for (const Bytes& r : records) {
    // The guard keeps memcpy from being given the data pointer of an empty record.
    if (!r.empty()) std::memcpy(out.data() + at, r.data(), r.size());
    at += r.size();
  }
  return out;
}

inline Bytes LoginResponse(uint16_t result) {
  Bytes payload;
  AppendLe16(payload, result);
  // The result and then two zero bytes make the 4 bytes of the login response area.
  AppendLe16(payload, 0);
  return Record(TLV_LOGIN_RESPONSE, payload);
}
inline Bytes Identity(const std::string& text = kDeviceIdentityText, size_t size = 16) {
  Bytes payload(size, 0);
  // The text is cut at size bytes, and the rest of the payload stays zero.
  std::memcpy(payload.data(), text.data(), std::min(text.size(), size));
  return Record(TLV_DEVICE_IDENTITY, payload);
}
inline Bytes FrameHeader(uint32_t stamp) {
  Bytes payload(8, 0);
  // The stamp fills the first four of eight payload bytes; the other four stay zero.
  AppendLe32(payload, stamp);
  return Record(TLV_FRAME_HEADER, payload);
}
inline Bytes StreamFormat(int8_t mode, uint32_t bitRate, uint16_t width, uint16_t height,
                          int8_t fps, int8_t extra = 0) {
  Bytes payload(18, 0);
  payload[2] = static_cast<uint8_t>(mode);
  // memcpy stores these multi-byte fields in the host's byte order, at the offsets of the 18-byte
  // stream-format payload.
  std::memcpy(&payload[8], &bitRate, 4);
  std::memcpy(&payload[12], &width, 2);
  std::memcpy(&payload[14], &height, 2);
  payload[16] = static_cast<uint8_t>(fps);
  payload[17] = static_cast<uint8_t>(extra);
  return Record(TLV_STREAM_FORMAT, payload);
}
inline Bytes Frame(uint16_t type, size_t size, uint8_t fill = 0xAB) {
  return Record(type, Bytes(size, fill));
}

// Records what a source pushes into its stream sink.
class RecordingSink : public StreamSink {
 public:
  struct Frame {
    Bytes data;
    uint32_t timeStamp;
    bool dropsBacklog;
    int32_t lost;
  };
  // Counts descriptions and keeps only the latest one.
  void PushDescription(const SystemPacket& packet) override {
    std::lock_guard<std::mutex> guard(mutex);
    systemPacket = packet;
    ++systemPackets;
  }
  bool PushPacket(const StreamPacket& packet) override {
    std::lock_guard<std::mutex> guard(mutex);
    // Copies the frame bytes, so each record holds its own data after the call.
    frames.push_back(
        {Bytes(packet.data, packet.data + packet.length), packet.timeStamp, packet.dropsBacklog,
         packet.lost});
    ++inserted;
    return true;
  }
  // ends is atomic, so this needs no lock.
  void PushEnd() override { ++ends; }

  // Returns a copy taken under the lock, so a test can inspect frames while a source thread is
  // still pushing.
  std::vector<Frame> Snapshot() {
    std::lock_guard<std::mutex> guard(mutex);
    return frames;
  }

  std::mutex mutex;
  std::vector<Frame> frames;
  SystemPacket systemPacket;
  std::atomic<int> inserted{0}, systemPackets{0}, ends{0};
};

// Accepts connections on 127.0.0.1 and runs `script` with each connected
// descriptor on its own thread, one at a time.
class FakeDevice {
 public:
  using Script = std::function<void(int fd, FakeDevice& device)>;
  explicit FakeDevice(Script script, int family = AF_INET) : script_(std::move(script)) {
    listen_ = ::socket(family, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port in the address stays 0, so bind takes a free port, which getsockname then reports.
    if (family == AF_INET6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_addr = in6addr_loopback;
      ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
      socklen_t size = sizeof address;
      ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
      port_ = ntohs(address.sin6_port);
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
      socklen_t size = sizeof address;
      ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
      port_ = ntohs(address.sin_port);
    }
    ::listen(listen_, 8);
    // Serve runs until the destructor sets stop_. The destructor's join waits for the current
    // script, so scripts should return once stopping() is true, as WaitForPeerClose and Sleep do.
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeDevice() {
    stop_.store(true);
    thread_.join();
    ::close(listen_);
  }
  int port() const { return port_; }
  int connections() const { return connections_.load(); }
  bool stopping() const { return stop_.load(); }

  // Reads one packet of the device framing; empty on close or error.
  static Bytes ReadPacket(int fd) {
    Bytes head(4);
    if (!ReadExact(fd, head.data(), 4)) return {};
    uint32_t length = ReadBigEndian32(head.data());
    // Lengths over 1 << 20 bytes (1 MiB) are refused with an empty result.
    if (length > 1 << 20) return {};
    head.resize(4 + length);
    if (!ReadExact(fd, head.data() + 4, length)) return {};
    return head;
  }
  static bool ReadExact(int fd, uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd, out + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  static bool Send(int fd, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
      ssize_t r = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (r <= 0) return false;
      sent += static_cast<size_t>(r);
    }
    return true;
  }
  // Waits until the peer closes or the device is being destroyed.
  void WaitForPeerClose(int fd) {
    uint8_t byte;
    while (!stop_.load()) {
      pollfd p{fd, POLLIN, 0};
      // Polls in 20 ms steps so destruction is noticed; bytes the peer sends meanwhile are read
      // and discarded.
      if (::poll(&p, 1, 20) > 0 && ::recv(fd, &byte, 1, 0) <= 0) return;
    }
  }
  // Sleeps in small steps; false once the device is being destroyed.
  bool Sleep(int ms) {
    // Sleeps in 5 ms steps, rounding up: Sleep(12) takes three steps, about 15 ms.
    for (int t = 0; t < ms && !stop_.load(); t += 5) ::usleep(5000);
    return !stop_.load();
  }

  std::mutex mutex;
  std::vector<Bytes> received;  // packets the scripts chose to record

 private:
  void Serve() {
    while (!stop_.load()) {
      pollfd p{listen_, POLLIN, 0};
      // The 20 ms poll lets the loop see stop_ even when no connection arrives.
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      // Counted before the script runs, so a script sees 1 on its first connection.
      connections_.fetch_add(1);
      // Scripts run on this thread, so the next connection is accepted only after this script
      // returns and its descriptor is closed.
      script_(fd, *this);
      ::close(fd);
    }
  }

  Script script_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace tolvik::testing
