// Small blocking TCP client: resolves the server (dotted IPv4, IPv6 literal or
// host name), connects, sends whole buffers, receives exact counts or one
// length-prefixed packet, waits for readability. Receives and sends give up
// after 5 seconds without progress. Interrupt() makes every wait in progress
// and every later one return at once (until ClearInterrupt), so that another
// thread can end a blocked connection without killing the thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct addrinfo;

namespace tolvik {

constexpr int kSocketStream = 1;
constexpr int kSocketDatagram = 2;
constexpr int kSocketTimeoutMs = 5000;
constexpr int kConnectTimeoutMs = 20000;
constexpr size_t kMaxHostBytes = 255;

class TcpSocket {
 public:
  TcpSocket();
  virtual ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Stores the parameters; 0 for a socket type other than 1 or 2.
  int Init(const std::string& host, int port, int socketType);
  // 1 when connected, 0 otherwise.
  int Connect();
  // Closes the socket; harmless when closed.
  void Close();
  bool IsOpen();

  // The count sent (== length), or -1 after an error (the socket is closed).
  int SendAll(const uint8_t* buffer, int length);
  // `length` when all arrived, 0 when the peer closed first, -1 after an
  // error or time-out (the socket is closed); 0 at once for length <= 0.
  virtual int RecvExact(uint8_t* buffer, int length);
  // One receive of at most `length` bytes: the count, 0 when the peer closed,
  // -1 after an error or time-out (the socket is closed); 0 for length <= 0.
  virtual int RecvSome(uint8_t* buffer, int length);
  // 1 when `length` bytes went out, else 0.
  virtual int SendPacket(int length, const uint8_t* buffer);
  // Reads one packet (4-byte big-endian length, then that many bytes) into
  // `buffer`; 1 with *totalLength = length + 4, 1 without touching it when the
  // length word is 0 or negative, 0 on a closed connection, an error, or a
  // packet that would not fit `capacity` (nothing is read past the word then).
  virtual int RecvPacket(uint8_t* buffer, size_t capacity, int* totalLength);
  // >0 readable, 0 time-out, -1 error or interrupt.
  virtual int WaitReadable(int seconds);

  void Interrupt();
  void ClearInterrupt();
  // Waits up to `ms` unless interrupted (then returns at once); true when
  // interrupted.
  bool PauseUnlessInterrupted(int ms);
  bool Interrupted() const { return interrupted_.load(); }

  int connectRetries = 0;
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }

 private:
  class FdUse;
  // Waits for `events` on the socket or the interrupt; 1 ready, 0 time-out, -1 error.
  int WaitFor(int fd, short events, int timeoutMs);
  int ConnectOnce(const ::addrinfo* address);
  void CloseLocked();

  std::mutex mutex_;  // guards fd_, users_ and closing_
  int fd_ = -1;
  int users_ = 0;             // calls in progress on fd_
  std::vector<int> closing_;  // closed while in use; released by the last user
  int wakeFd_ = -1;           // eventfd that interrupts every wait
  std::atomic<bool> interrupted_{false};
  std::string host_;
  int port_ = 0;
  int configured_ = 0;
  int socketType_ = kSocketStream;
};

}  // namespace tolvik
