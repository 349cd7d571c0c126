// One client per user and application folder. A lock file in the user's
// runtime folder stands for the handheld's named mutex; a local socket named
// after the window caption stands for finding the running window by caption:
// a second start asks the first, over it, to come to the front and tells it
// that a command line waits in "exchange.tmp".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tolvik {

enum class InstanceRequest { kRaise, kCommandLine };

class InstanceGuard {
 public:
  // runtimeDir empty: $XDG_RUNTIME_DIR, else a private folder under /tmp.
  InstanceGuard(const std::string& appFolder, const std::string& caption,
                const std::string& runtimeDir = {});
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // The single-instance check. Takes the lock (kept for the life of this
  // object) and looks for a running window; when one answers, asks it to come
  // to the front and, with a command line, writes the exchange file and, when
  // that worked, tells it so. True when another instance runs.
  bool CheckOtherInstance(const std::u16string& commandLine, const std::string& exchangePath);

  // The first instance: answers later starts on its own thread; `onRequest`
  // runs on that thread. False when the socket cannot be opened.
  bool Listen(std::function<void(InstanceRequest)> onRequest);
  void StopListening();

  const std::string& LockPath() const { return lockPath_; }
  const std::string& SocketPath() const { return socketPath_; }

 private:
  bool TakeLock();
  bool AskRunning(const std::u16string& commandLine, const std::string& exchangePath);
  void Serve();

  std::string lockPath_;
  std::string socketPath_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::function<void(InstanceRequest)> onRequest_;
  std::thread server_;
};

// The user's private runtime folder ("" when none can be made safely).
std::string UserRuntimeDir();

// Writes the command line as UTF-16 little-endian without byte-order mark or
// terminator, replacing the file. True only when every byte was written.
bool WriteExchangeFile(const std::string& path, const std::u16string& commandLine);

}  // namespace tolvik
