// The simulator's listener: accepts connections and serves each on its own
// thread until stopped.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/device/client_connection.h"
#include "tools/device/line_sink.h"

namespace tolvik::device {

class DeviceServer {
 public:
  DeviceServer(StreamSettings settings, LineSink* sink);
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  // Binds and listens; false with *error when the address or port is unusable.
  bool Listen(std::string* error);
  int port() const { return port_; }
  // Accepts and serves clients until Stop; then ends every connection and
  // waits for their threads.
  void Run();
  // Asks Run to end. Safe from any thread and from a signal handler.
  void Stop();

 private:
  struct Worker {
    std::unique_ptr<ClientConnection> connection;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ReapFinished(bool all);

  StreamSettings settings_;
  LineSink* sink_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  int port_ = 0;
  std::list<Worker> workers_;
  int accepted_ = 0;  // connections so far; numbers them from 1
};

}  // namespace tolvik::device
