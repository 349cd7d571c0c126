// Command line of the device simulator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/device/device_wire.h"

namespace tolvik::device {

struct DeviceOptions {
  std::string listen = "127.0.0.1";
  int port = 34598;  // 0 picks a free port
  std::string user = "admin";
  std::string password = "admin";
  std::optional<int> login_result;  // forces the login result when set
  int mode = 1;
  std::string identity = kDeviceIdentity;
  std::optional<size_t> identity_length;  // forces the identity record's length
  std::string source;                     // Annex B file; empty: the live test pattern
  int width = 352;
  int height = 288;
  int fps = 25;
  int bframes = 0;  // B-frames between reference pictures in the test pattern
  int64_t bitrate = 512000;
  bool cbr = false;
  int noise = 0;       // amplitude of the brightness noise in the pattern
  int loop = 0;        // seconds of pattern encoded, then replayed; 0: always live
  int channels = 16;   // cameras the device has; requests beyond them get no video
  std::string record;  // folder for a copy of each connection's stream; empty: none
  bool verbose = false;

  // Fault modes. Times are seconds after the connection was accepted.
  double close_after = -1;
  double stall_after = -1;
  size_t fragment = 0;  // piece size in bytes, 0 = whole packets
  int fragment_delay_ms = 1;
  double fault_after = 0;  // when the packet faults below start
  std::optional<uint32_t> bad_length;
  bool zero_length = false;
  bool oversize = false;
  bool corrupt = false;
  bool close_mid_packet = false;

  // RTSP and ONVIF servers beside the device protocol (port -1: off, 0: any free).
  int rtsp_port = -1;
  int sub_width = 0;  // the /chN/sub streams; 0: half the full size
  int sub_height = 0;
  int64_t sub_bitrate = 0;  // 0: a quarter of the full stream's
  int key_interval = 50;    // frames between the RTSP streams' key frames
  bool rtsp_running = false;  // clients join a running encoder (see --rtsp-running)
  std::string rtsp_codec = "h264";
  double rtsp_stop_after = -1;
  bool rtsp_open = false;  // no RTSP authentication
  double rtp_loss = 0;     // percent of RTP packets dropped after the payloader
  int rtp_reorder = 0;     // ms a reordered packet is held back at most
  int rtp_jitter = 0;      // ms of delay jitter, order kept
  uint32_t rtp_seed = 1;   // seed of the drop, reorder and delay pattern
  int onvif_port = -1;
  int onvif_channel = 1;
  int64_t onvif_clock_offset = 0;
  int onvif_stream_port = -1;  // GetStreamUri names this port instead of the RTSP server's
  bool onvif_faults = false;
  bool onvif_no_imaging = false;
  bool onvif_http_digest = false;
  bool onvif_no_sync = false;  // no SetSynchronizationPoint

  bool help = false;
  bool version = false;
};

// Parses the arguments (without the program name). False with *error for an
// unknown option, a missing or bad value.
bool ParseDeviceOptions(const std::vector<std::string>& args, DeviceOptions* options,
                        std::string* error);

std::string DeviceUsage();

}  // namespace tolvik::device
