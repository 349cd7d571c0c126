/*
 * Allows one running instance per pair of application folder and caption. The constructor builds
 * lock and socket paths from a hash of that pair. CheckOtherInstance tries an exclusive flock and
 * then connects to the socket, and a first instance calls Listen so that a server thread answers
 * later starts. Requests are newline-ended lines, "raise" and "1029", and the second is sent only
 * after the command line has been written to the exchange file. StopListening wakes the thread
 * through a pipe, joins it and removes the socket; the destructor calls it and then releases the
 * lock.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fnv1a.h"

namespace tolvik {
namespace {

// A short stable name for the (folder, caption) pair.
std::string HashName(const std::string& text) {
  uint64_t hash = Fnv1a(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  char buffer[20];
  // 16 hex digits plus the terminator fit the 20-byte buffer.
  snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
  return buffer;
}

bool IsPrivateDir(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
  if (lstat(path.c_str(), &st) != 0) return false;
  // The folder must belong to the current user and grant no group or other permission bits.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path also needs room for the terminator; a path that is too long fails instead of being
  // cut short.
  if (path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    // An interrupted write is retried; a zero-length or failed write ends the loop as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string UserRuntimeDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg && IsPrivateDir(xdg)) return xdg;
  std::string dir = "/tmp/tolvik-" + std::to_string(getuid());
  // mkdir fails harmlessly when the folder already exists, and IsPrivateDir then decides whether
  // it can be used.
  mkdir(dir.c_str(), 0700);
  return IsPrivateDir(dir) ? dir : std::string();
}

bool WriteExchangeFile(const std::string& path, const std::u16string& commandLine) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string bytes;
  bytes.reserve(commandLine.size() * 2);
  for (char16_t unit : commandLine) {
    // The low byte goes first (little-endian): u"é", 0x00E9, becomes E9 00.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  // A failing close also makes the whole write count as failed.
  if (close(fd) != 0) ok = false;
  return ok;
}

InstanceGuard::InstanceGuard(const std::string& appFolder, const std::string& caption,
                             const std::string& runtimeDir) {
  std::string dir = runtimeDir.empty() ? UserRuntimeDir() : runtimeDir;
  if (dir.empty()) dir = "/tmp";
  // The newline keeps ("a","bc") and ("ab","c") apart, since they hash "a\nbc" and "ab\nc".
  std::string name = "tolvik-" + HashName(appFolder + '\n' + caption);
  lockPath_ = dir + "/" + name + ".lock";
  socketPath_ = dir + "/" + name + ".sock";
}

InstanceGuard::~InstanceGuard() {
  StopListening();
  if (lockFd_ >= 0) close(lockFd_);
}

bool InstanceGuard::TakeLock() {
  if (lockFd_ < 0) {
    // The descriptor stays open, so the lock lasts as long as this object; O_NOFOLLOW refuses a
    // symbolic link at the lock path.
    lockFd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) return true;  // no lock possible: nothing says another one runs
  }
  // Non-blocking: another holder makes this fail at once instead of waiting.
  if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
  return false;
}

bool InstanceGuard::AskRunning(const std::u16string& commandLine, const std::string& exchangePath) {
  sockaddr_un address;
  if (!FillAddress(socketPath_, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Nothing is listening, so no running window answered.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  std::string request = "raise\n";
  // The "1029" line is added only when the exchange file was written completely.
  if (!commandLine.empty() && WriteExchangeFile(exchangePath, commandLine)) request += "1029\n";
  WriteAll(fd, request.data(), request.size());
  close(fd);
  return true;
}

bool InstanceGuard::CheckOtherInstance(const std::u16string& commandLine,
                                       const std::string& exchangePath) {
  // Both steps always run, so a running window is still asked to come forward even when the lock
  // already showed that it exists.
  bool lockHeldElsewhere = !TakeLock();
  bool windowFound = AskRunning(commandLine, exchangePath);
  return lockHeldElsewhere || windowFound;
}

bool InstanceGuard::Listen(std::function<void(InstanceRequest)> onRequest) {
  sockaddr_un address;
  if (!FillAddress(socketPath_, address)) return false;
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  // Removes a socket file left by an ended instance; bind would fail on it otherwise.
  unlink(socketPath_.c_str());
  // umask 077 creates the socket file for its owner only, and the old mask is restored right after
  // bind.
  mode_t old = umask(077);
  int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(old);
  if (bound != 0 || listen(listenFd_, 4) != 0 || pipe2(wakePipe_, O_CLOEXEC) != 0) {
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  onRequest_ = std::move(onRequest);
  // All the state the thread reads is set before it starts.
  server_ = std::thread([this] { Serve(); });
  return true;
}

void InstanceGuard::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the wake pipe ends the thread, even when a client is also waiting.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Only the same user may ask this window anything.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
      close(client);
      continue;
    }
    std::string request;
    char buffer[64];
    pollfd in{client, POLLIN, 0};
    // Reads about 64 bytes at most and waits at most 500 ms for each chunk, so a silent client
    // holds the thread only briefly.
    while (request.size() < 64 && poll(&in, 1, 500) > 0) {
      ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    close(client);
    size_t start = 0;
    while (start < request.size()) {
      size_t end = request.find('\n', start);
      // A last line without a newline is dropped.
      if (end == std::string::npos) break;
      std::string line = request.substr(start, end - start);
      start = end + 1;
      if (line == "raise") onRequest_(InstanceRequest::kRaise);
      if (line == "1029") onRequest_(InstanceRequest::kCommandLine);
    }
  }
}

void InstanceGuard::StopListening() {
  if (server_.joinable()) {
    char wake = 1;
    // One byte on the pipe wakes the poll in Serve, which then returns.
    WriteAll(wakePipe_[1], &wake, 1);
    server_.join();
  }
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    // Removing the socket means a later start finds no listener.
    unlink(socketPath_.c_str());
  }
  for (int& fd : wakePipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace tolvik
