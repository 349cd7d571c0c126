/*
 * Wraps one non-blocking socket descriptor behind blocking calls. Connect resolves the host and
 * tries each address, and the send and receive calls loop over poll waits that also watch an
 * eventfd, so Interrupt can end them from another thread. Each call that uses the descriptor holds
 * an FdUse, which counts it in users_. A Close during such a call only shuts the connection down
 * and leaves the close to the last user, so the descriptor number cannot be reused under a running
 * call. Errors and time-outs inside a call close the socket.
 */
#include "protocol/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel.h"
#include "protocol/wire_format.h"
#include "shell/diagnostic_log.h"

namespace tolvik {

// Keeps the descriptor from being released while one call is using it; a
// Close from another thread meanwhile only shuts the connection down.
class TcpSocket::FdUse {
 public:
  // Takes a snapshot of fd_ under the lock and counts only an open descriptor, so the destructor's
  // check on fd_ matches what was counted.
  explicit FdUse(TcpSocket& socket) : socket_(socket) {
    std::lock_guard<std::mutex> guard(socket_.mutex_);
    fd_ = socket_.fd_;
    if (fd_ >= 0) ++socket_.users_;
  }
  ~FdUse() {
    if (fd_ < 0) return;
    std::lock_guard<std::mutex> guard(socket_.mutex_);
    // The last user out closes every descriptor that CloseLocked deferred while calls were
    // running.
    if (--socket_.users_ == 0) {
      for (int fd : socket_.closing_) ::close(fd);
      socket_.closing_.clear();
    }
  }
  int fd() const { return fd_; }
  // Closes the socket this call was using, unless it was replaced meanwhile.
  void CloseAfterError() {
    std::lock_guard<std::mutex> guard(socket_.mutex_);
    // Comparing with fd_ keeps a failure on an old descriptor from closing a newer connection that
    // ConnectOnce installed meanwhile.
    if (socket_.fd_ == fd_) socket_.CloseLocked();
  }

 private:
  TcpSocket& socket_;
  int fd_;
};

// A failed eventfd leaves wakeFd_ at -1; the waits then watch the socket alone, and
// PauseUnlessInterrupted falls back to sleeping.
TcpSocket::TcpSocket() { wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

TcpSocket::~TcpSocket() {
  Close();
  // No FdUse can remain at destruction, so descriptors still deferred are closed here.
  std::lock_guard<std::mutex> guard(mutex_);
  for (int fd : closing_) ::close(fd);
  closing_.clear();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

int TcpSocket::Init(const std::string& host, int port, int socketType) {
  // An unknown type returns 0 before Close, leaving any earlier configuration and connection as
  // they were.
  if (socketType != kSocketStream && socketType != kSocketDatagram) return 0;
  Close();
  host_ = host.substr(0, kMaxHostBytes);
  port_ = port;
  socketType_ = socketType;
  configured_ = 1;
  return 1;
}

void TcpSocket::CloseLocked() {
  if (fd_ < 0) return;
  // While a call is using the descriptor, shutdown wakes its poll and the number is kept in
  // closing_ until FdUse releases it.
  if (users_ > 0) {
    ::shutdown(fd_, SHUT_RDWR);
    closing_.push_back(fd_);
  } else {
    ::close(fd_);
  }
  fd_ = -1;
}

void TcpSocket::Close() {
  std::lock_guard<std::mutex> guard(mutex_);
  CloseLocked();
}

bool TcpSocket::IsOpen() {
  std::lock_guard<std::mutex> guard(mutex_);
  return fd_ >= 0;
}

void TcpSocket::Interrupt() {
  // The flag is set before the eventfd is signalled, so a waiter woken by the eventfd already sees
  // it set.
  interrupted_.store(true);
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
  std::lock_guard<std::mutex> guard(mutex_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpSocket::ClearInterrupt() {
  if (wakeFd_ >= 0) {
    uint64_t value;
    // Reading an eventfd returns its counter and resets it, so later polls no longer see it
    // readable.
    [[maybe_unused]] ssize_t n = ::read(wakeFd_, &value, sizeof value);
  }
  interrupted_.store(false);
}

bool TcpSocket::PauseUnlessInterrupted(int ms) {
  const int64_t deadline = MonotonicMs() + ms;
  while (!interrupted_.load()) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) return false;
    pollfd wake{wakeFd_, POLLIN, 0};
    // Without an eventfd, or when poll fails, this sleeps at most 10 ms per loop and then rechecks
    // the flag and the deadline.
    if (wakeFd_ < 0 || (::poll(&wake, 1, static_cast<int>(left)) < 0 && errno != EINTR)) {
      SleepMs(static_cast<int>(std::min<int64_t>(left, 10)));
    }
  }
  return true;
}

int TcpSocket::WaitFor(int fd, short events, int timeoutMs) {
  if (interrupted_.load()) return -1;
  pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
  // The deadline is fixed once, so a poll restarted after EINTR waits only for the time left; a
  // negative time-out waits without limit.
  int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  for (;;) {
    int wait =
        timeoutMs < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - MonotonicMs()));
    int n = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (interrupted_.load() || (wakeFd_ >= 0 && (fds[1].revents & POLLIN))) return -1;
    if (n == 0) return 0;
    // Hang-up, error and invalid descriptor also count as ready, so the caller's next send or recv
    // reports the failure.
    if (fds[0].revents & (events | POLLHUP | POLLERR | POLLNVAL)) return 1;
  }
}

int TcpSocket::ConnectOnce(const addrinfo* address) {
  int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    DebugTrace("socket() failed, error %d", errno);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The new descriptor replaces any earlier one, such as the failed attempt on the previous
    // address.
    CloseLocked();
    fd_ = fd;
  }
  timeval timeout{kSocketTimeoutMs / 1000, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  FdUse use(*this);
  // A Close from another thread after the descriptor was installed changes fd_, and the attempt is
  // abandoned.
  if (use.fd() != fd) return 0;
  if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) return 1;
  // A non-blocking connect usually reports EINPROGRESS; success then means a writable socket
  // within 20 seconds and a zero SO_ERROR.
  if (errno != EINPROGRESS) return 0;
  if (WaitFor(fd, POLLOUT, kConnectTimeoutMs) != 1) return 0;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return 0;
  return 1;
}

int TcpSocket::Connect() {
  if (!configured_ || interrupted_.load()) return 0;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socketType_ == kSocketStream ? SOCK_STREAM : SOCK_DGRAM;
  // A host text starting with a digit is an address, never looked up.
  if (!host_.empty() && host_[0] >= '0' && host_[0] <= '9') hints.ai_flags |= AI_NUMERICHOST;
  if (port_ < 0 || port_ > 65535) return 0;
  addrinfo* result = nullptr;
  std::string service = std::to_string(port_);
  if (host_.empty() || ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &result) != 0) {
    DebugTrace("address lookup failed for %s", host_.c_str());
    return 0;
  }
  int connected = 0;
  // Each round tries every resolved address in order. A connectRetries of 2 makes three rounds
  // with 100 ms pauses between them, and a negative value makes none.
  if (connectRetries >= 0) {
    for (int attempt = 0; attempt <= connectRetries && !connected; ++attempt) {
      if (attempt > 0) SleepMs(100);
      for (addrinfo* a = result; a && !connected && !interrupted_.load(); a = a->ai_next) {
        connected = ConnectOnce(a);
      }
    }
  }
  ::freeaddrinfo(result);
  // A failed attempt leaves its descriptor in fd_; this releases it.
  if (!connected) Close();
  return connected;
}

int TcpSocket::SendAll(const uint8_t* buffer, int length) {
  FdUse use(*this);
  if (use.fd() < 0) return -1;
  int sent = 0;
  while (sent < length) {
    int ready = WaitFor(use.fd(), POLLOUT, kSocketTimeoutMs);
    if (ready != 1) {
      use.CloseAfterError();
      return -1;
    }
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT keeps send from
    // blocking after the readiness wait.
    ssize_t n = ::send(use.fd(), buffer + sent, static_cast<size_t>(length - sent),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
    } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      // A zero-byte send is retried after 50 ms; EAGAIN goes back to the readiness wait.
      if (n == 0) SleepMs(50);
    } else {
      use.CloseAfterError();
      return -1;
    }
  }
  return sent;
}

int TcpSocket::RecvSome(uint8_t* buffer, int length) {
  if (length <= 0) return 0;
  FdUse use(*this);
  if (use.fd() < 0) return -1;
  // Read first and wait only when nothing is there: after a readable wait
  // (the receive loop's way) the bytes are taken without a second one.
  for (;;) {
    if (interrupted_.load()) {
      use.CloseAfterError();
      return -1;
    }
    ssize_t n = ::recv(use.fd(), buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      use.CloseAfterError();
      return -1;
    }
    if (WaitFor(use.fd(), POLLIN, kSocketTimeoutMs) != 1) {
      use.CloseAfterError();
      return -1;
    }
  }
}

int TcpSocket::RecvExact(uint8_t* buffer, int length) {
  if (length <= 0) return 0;
  int received = 0;
  while (received < length) {
    int n = RecvSome(buffer + received, length - received);
    // A close or error partway through returns 0 or -1, not the bytes already stored: with three
    // of four bytes in and the peer closing, the result is 0.
    if (n <= 0) return n;
    received += n;
  }
  return length;
}

int TcpSocket::SendPacket(int length, const uint8_t* buffer) {
  int result = SendAll(buffer, length);
  // SendAll returns 0 for a zero length, and that counts as failure here too.
  return result != 0 && result != -1 ? 1 : 0;
}

int TcpSocket::RecvPacket(uint8_t* buffer, size_t capacity, int* totalLength) {
  if (capacity < 4) return 0;
  if (RecvExact(buffer, 4) <= 0) return 0;
  int32_t length = static_cast<int32_t>(ReadBigEndian32(buffer));
  if (length <= 0) return 1;
  // Example: a capacity of 64 allows payloads up to 60 bytes, so a length word of 108 returns 0
  // and leaves those bytes unread in the stream.
  if (static_cast<size_t>(length) > capacity - 4) return 0;
  if (RecvExact(buffer + 4, length) <= 0) return 0;
  if (totalLength) *totalLength = length + 4;
  return 1;
}

int TcpSocket::WaitReadable(int seconds) {
  FdUse use(*this);
  if (use.fd() < 0) return -1;
  // A seconds value of 0 polls once, and a negative one waits without limit.
  return WaitFor(use.fd(), POLLIN, seconds < 0 ? -1 : seconds * 1000);
}

}  // namespace tolvik
