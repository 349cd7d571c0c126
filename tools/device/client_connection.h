// One client connection of the simulator: reads the client's packets,
// answers the login and the live-video request, streams frames at the frame
// rate and applies the configured fault modes. Runs on its own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/device/annexb.h"
#include "tools/device/device_options.h"
#include "tools/device/device_wire.h"
#include "tools/device/line_sink.h"
#include "tools/device/video_source.h"

namespace tolvik::device {

struct StreamSettings {
  DeviceOptions options;
  // Access units of --source, shared by all connections; null for the pattern.
  std::shared_ptr<const std::vector<AccessUnit>> file_units;
  int width = 352;  // picture size announced in the stream format
  int height = 288;
};

class ClientConnection {
 public:
  // Takes ownership of the connected socket. stop_fd becomes readable when
  // the server shuts down. id numbers the connection in report lines and
  // recorded file names.
  ClientConnection(int fd, int id, const StreamSettings& settings, LineSink* sink, int stop_fd);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Serves the connection until the client leaves, a fault closes it, an
  // error happens or the server stops; then closes the socket.
  void Run();

 private:
  using Clock = std::chrono::steady_clock;

  bool HandleInput();
  bool HandlePacket(const Bytes& packet);
  bool StartStream(int selection);
  void OpenRecording(int selection);
  bool SendNextFrame();
  bool SendPacket(Bytes packet);
  bool SendBytes(const uint8_t* data, size_t size);
  bool WriteAll(const uint8_t* data, size_t size);
  bool Pause(int ms);
  bool FaultActive() const;
  void Corrupt(std::vector<uint8_t>* data);
  double SecondsSinceAccept() const;

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  int fd_;
  int id_;
  const StreamSettings& settings_;
  const DeviceOptions& opt_;
  LineSink* sink_;
  int stop_fd_;
  Clock::time_point accepted_;
  PacketReader reader_;

  bool logged_in_ = false;
  bool streaming_ = false;
  bool stalled_ = false;
  bool bad_length_done_ = false;
  bool zero_length_done_ = false;
  int selection_ = 0;  // of the stream being sent
  std::unique_ptr<VideoSource> source_;
  std::unique_ptr<std::FILE, FileCloser> recording_;  // --record: what was sent
  Clock::time_point next_due_;
  Clock::duration interval_;
  int64_t frame_index_ = 0;
  bool wait_for_key_ = false;
  uint32_t random_ = 0x2545F491u;
};

}  // namespace tolvik::device
