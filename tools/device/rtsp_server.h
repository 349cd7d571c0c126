// The simulator's RTSP side: each channel's test pattern at
// rtsp://HOST:PORT/chN (full size) and rtsp://HOST:PORT/chN/sub (half size,
// or as set), served by GStreamer's RTSP server on its own thread with its
// own main loop. Every client gets its own encoder: its stream starts with a
// key frame and frame 0, or, with `running`, at the next key frame of a
// camera encoder that runs since the server started (frames before it are
// not sent), as a real camera's would. Start, then Stop (or destroy) from the
// same thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/device/h264_encoder.h"
#include "tools/device/line_sink.h"
#include "tools/device/rtp_impairment.h"

namespace tolvik::device {

struct RtspSettings {
  std::string listen = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  int channels = 16;
  std::string user;  // empty: no authentication
  std::string password;
  EncoderSettings encoder;  // picture size, frame rate, bit rate and key frames of the full-size stream
  int sub_width = 0, sub_height = 0;  // the sub-streams; 0: half the full size
  int64_t sub_bitrate = 0;            // 0: a quarter of the full stream's
  bool running = false;
  // "h264" (the pattern, through the simulator's encoder), "h265", "mjpeg"
  // or "vp8" (GStreamer's own test source and encoders).
  std::string codec = "h264";
  double stop_after = -1;  // seconds after a client's stream starts: frames stop, session stays
  bool verbose = false;    // one line per frame sent
  // Seconds of the pattern encoded once per stream size at the start (whole
  // key-frame intervals) and then sent to every client of every channel of
  // that size, looped: many large streams then cost the server next to
  // nothing. 0: each client's stream encoded live. With a loop, every
  // channel shows channel 1's pattern and synchronisation points are not kept.
  int loop_seconds = 0;
  int noise = 0;  // the looped pattern's brightness noise (as --noise)
  // Packets dropped, reordered or delayed after the payloader (every codec,
  // TCP and UDP alike), each printed as it happens.
  RtpImpairmentSettings impairment;
  // Called on a feeder's thread with every access unit as it goes to the
  // payloader (path, frame number, bytes): a test's record of what was sent.
  std::function<void(const std::string& path, int64_t frame, const std::vector<uint8_t>& unit)>
      on_unit;
};

class RtspServer {
 public:
  RtspServer(RtspSettings settings, LineSink* sink);
  ~RtspServer();
  RtspServer(const RtspServer&) = delete;
  RtspServer& operator=(const RtspServer&) = delete;

  // Binds and starts serving; false with *error when it cannot.
  bool Start(std::string* error);
  int port() const { return port_; }
  // A synchronisation point: the next frame of every client of `path`
  // ("/chN" or "/chN/sub") is a key frame. Any thread; the number of
  // clients told.
  int ForceKeyFrame(const std::string& path);
  // Ends every session and the server thread. Safe to call twice.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// The GStreamer launch line of one mount (exposed for tests).
std::string RtspLaunchLine(const std::string& codec, int width, int height, int fps,
                           int64_t bitrate);

}  // namespace tolvik::device
