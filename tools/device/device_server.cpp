/*
 * Serves the simulated device over TCP. Listen binds a numeric IPv4 or IPv6 address and learns the
 * real port. Run then polls the listening socket together with an eventfd, and hands each accepted
 * socket to a ClientConnection run on its own thread. Each thread shares with Run only a done
 * flag, and ReapFinished uses that flag to join finished workers. Stop may be called at any time;
 * it makes the eventfd readable, ends the Run loop and leads to every remaining worker being
 * joined. Listen must succeed before Run is called.
 */
#include "tools/device/device_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tolvik::device {

// If eventfd fails, stop_fd_ is -1 and Listen reports the error, so the server never runs without
// a way to stop.
DeviceServer::DeviceServer(StreamSettings settings, LineSink* sink)
    : settings_(std::move(settings)),
      sink_(sink),
      stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The eventfd is closed only after every worker has been joined, because each ClientConnection was
// handed stop_fd_.
DeviceServer::~DeviceServer() {
  Stop();
  ReapFinished(true);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

bool DeviceServer::Listen(std::string* error) {
  if (stop_fd_ < 0) {
    *error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  // The storage is zeroed so that the IPv4 and IPv6 views, which alias the same bytes, leave no
  // unset fields.
  sockaddr_storage address{};
  socklen_t length = 0;
  const std::string& host = settings_.options.listen;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(settings_.options.port));
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(settings_.options.port));
    length = sizeof *v6;
  } else {
    *error = "not a numeric IP address: " + host;
    return false;
  }
  listen_fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int one = 1;
  // SO_REUSEADDR lets a restarted simulator bind a port that still has connections in TIME_WAIT.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    *error = "cannot listen on " + host + " port " + std::to_string(settings_.options.port) + ": " +
             std::strerror(errno);
    return false;
  }
  if (::listen(listen_fd_, 64) != 0) {  // a wall of 16 cameras connects at once
    *error = std::string("listen: ") + std::strerror(errno);
    return false;
  }
  // With port 0 the kernel picks a free port, and getsockname reads it back so port() reports the
  // real number; the tests rely on this.
  socklen_t bound_length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &bound_length);
  port_ = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  return true;
}

void DeviceServer::Stop() {
  const uint64_t one = 1;
  // write() is async-signal-safe; the eventfd stays readable from now on.
  [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
}

void DeviceServer::Run() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // The one-second timeout makes the loop come round to reap finished workers even when no
    // client connects.
    const int n = ::poll(fds, 2, 1000);
    if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "tolvik-device: poll failed: %s\n", std::strerror(errno));
      break;
    }
    // The stop check comes before accept, so Stop wins even while connections are waiting.
    if (fds[1].revents) break;
    ReapFinished(false);
    // n <= 0 covers both a timeout and a poll interrupted by a signal.
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
        std::fprintf(stderr, "tolvik-device: accept failed: %s\n", std::strerror(errno));
      continue;
    }
    // A std::list keeps each Worker at a fixed address while others are erased, so w and the
    // pointer captured below stay valid.
    Worker& w = workers_.emplace_back();
    // The pre-increment numbers connections from 1.
    w.connection = std::make_unique<ClientConnection>(fd, ++accepted_, settings_, sink_, stop_fd_);
    w.done = std::make_shared<std::atomic<bool>>(false);
    // The thread gets a raw pointer to the connection and its own copy of the done flag, never the
    // Worker itself; the Worker keeps the connection alive until the thread is joined.
    w.thread = std::thread([connection = w.connection.get(), done = w.done] {
      connection->Run();
      done->store(true);
    });
  }
  ReapFinished(true);
}

// A thread is joined before its Worker is erased. Destroying a joinable std::thread would
// terminate the process, and the connection must outlive the thread that uses it. With all set,
// even running workers are waited for.
void DeviceServer::ReapFinished(bool all) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (all || it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tolvik::device
