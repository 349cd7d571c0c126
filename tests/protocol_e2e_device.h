// Runs the device simulator as a child process on a free loopback port and
// collects its standard output lines.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "shell/session_settings.h"

// Declared here for posix_spawn, which hands the child the test's own environment through it.
extern char** environ;

namespace tolvik::testing {

class SimulatedDevice {
 public:
  // Port 0 makes the simulator choose a free port, which it then prints as "listening port=N". If
  // the pipe cannot be made, the object is left with no child, no reader and out_ at -1, and
  // WaitForPort simply times out.
  explicit SimulatedDevice(std::vector<std::string> options) {
    std::vector<std::string> args = {TOLVIK_DEVICE_BINARY, "--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    // O_CLOEXEC keeps the pipe's ends out of the child; the dup2 copy onto standard output is a
    // new descriptor without that flag, so only the write end survives there.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // On failure pid_ is reset so the destructor sends no signal; the reader still starts and ends
    // at end of file.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
    reader_ = std::thread([this] { ReadLines(); });
  }
  // The child is stopped and reaped first, then the reader is told to stop and joined, and only
  // then is the pipe closed, so the reader never polls a closed descriptor.
  ~SimulatedDevice() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    done_.store(true);
    if (reader_.joinable()) reader_.join();
    if (out_ >= 0) ::close(out_);
  }

  // The listening port, once the simulator has announced it (0 after 10 s).
  int WaitForPort() {
    std::string line;
    if (!WaitForLine("listening port=", 10000, &line)) return 0;
    // The number is everything after the prefix; std::stoi throws if no digits follow it.
    return std::stoi(line.substr(std::string("listening port=").size()));
  }

  // True once a line starting with `prefix` has been printed.
  bool WaitForLine(const std::string& prefix, int timeoutMs, std::string* found = nullptr) {
    // Lines are scanned before the deadline is checked, so a line already read is found even with
    // a zero time-out.
    for (int64_t end = MonotonicMs() + timeoutMs;; SleepMs(10)) {
      {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const std::string& l : lines_) {
          if (l.rfind(prefix, 0) == 0) {
            if (found) *found = l;
            return true;
          }
        }
      }
      if (MonotonicMs() >= end) return false;
    }
  }

  // Counts only the lines read so far, so an earlier WaitForLine is needed for lines that may
  // still be in flight.
  int CountLines(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
  }

 private:
  void ReadLines() {
    std::string partial;
    char buffer[4096];
    while (!done_.load()) {
      pollfd p{out_, POLLIN, 0};
      // The 50 ms poll bounds how long done_ can go unnoticed; time-outs and interrupted polls
      // just loop.
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(out_, buffer, sizeof buffer);
      // End of file or a read error ends the thread; a final piece without a newline is never
      // stored.
      if (n <= 0) return;
      partial.append(buffer, static_cast<size_t>(n));
      size_t nl;
      while ((nl = partial.find('\n')) != std::string::npos) {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.push_back(partial.substr(0, nl));
        partial.erase(0, nl + 1);
      }
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::thread reader_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The simulator's login on loopback at `port`: user admin, the password given.
inline ServerRecord SimulatorLogin(int port, const std::string& password = "admin") {
  // Widens byte by byte, so it only suits ASCII text such as digits and plain passwords.
  auto wide = [](const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); };
  ServerRecord record;
  record.user = u"admin";
  record.password = wide(password);
  record.server = u"127.0.0.1";
  record.port = wide(std::to_string(port));
  return record;
}

}  // namespace tolvik::testing
