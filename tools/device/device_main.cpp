// tolvik-device: a device server for demos, tests and benchmarks.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/device/annexb.h"
#include "tools/device/device_options.h"
#include "tools/device/device_server.h"
#include "tools/device/device_wire.h"
#include "tools/device/h264_encoder.h"
#include "tools/device/onvif_http_server.h"
#include "tools/device/onvif_service.h"
#include "tools/device/rtsp_server.h"
#include "tools/device/video_source.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Set only while main's server object exists, so the signal handler has something to stop; cleared
// again once Run returns.
tolvik::device::DeviceServer* g_server = nullptr;

// Installed for SIGINT and SIGTERM; Stop makes server.Run return, after which main stops the other
// servers and exits with 0.
void OnSignal(int) {
  if (g_server) g_server->Stop();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvik::device;
  DeviceOptions options;
  std::string error;
  // The program name is left out of the list. A parse failure exits with 2; --help and --version
  // are looked at only after the whole line has parsed.
  if (!ParseDeviceOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "tolvik-device: %s\n(see tolvik-device --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(DeviceUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tolvik-device %s\n", TOLVIK_VERSION);
    return 0;
  }

  // Keeps FFmpeg's own log quiet except for errors.
  av_log_set_level(AV_LOG_ERROR);
  StreamSettings settings;
  settings.options = options;
  settings.width = options.width;
  settings.height = options.height;
  if (!options.source.empty()) {
    // An empty list stands for a failed load with *error set and ends startup with status 1.
    auto units = std::make_shared<std::vector<AccessUnit>>(LoadAnnexBFile(options.source, &error));
    if (units->empty()) {
      std::fprintf(stderr, "tolvik-device: %s\n", error.c_str());
      return 1;
    }
    size_t too_big = 0;
    // Each bool adds 0 or 1, counting units over kMaxFramePayload; they only cause a warning, and
    // startup goes on.
    for (const AccessUnit& u : *units) too_big += u.data.size() > kMaxFramePayload;
    if (too_big) {
      std::fprintf(stderr,
                   "tolvik-device: %zu access units of %s exceed %zu bytes and will be skipped\n",
                   too_big, options.source.c_str(), kMaxFramePayload);
    }
    // The size announced to clients is read from the first access unit and replaces --size.
    if (!ProbePictureSize(units->front(), &settings.width, &settings.height, &error)) {
      std::fprintf(stderr, "tolvik-device: %s: %s\n", options.source.c_str(), error.c_str());
      return 1;
    }
    settings.file_units = std::move(units);
  } else {
    // Fail at start, not at the first client, when no encoder is there.
    EncoderSettings es;
    // Uses the pattern's own size, rate, B-frame count and bit rate, so settings the encoder
    // refuses are reported here.
    es.width = options.width;
    es.height = options.height;
    es.fps = options.fps;
    es.b_frames = options.bframes;
    es.bitrate = options.bitrate;
    if (!H264Encoder::Open(es, &error)) {
      std::fprintf(stderr, "tolvik-device: %s\n", error.c_str());
      return 1;
    }
  }

  StdoutLineSink sink;
  DeviceServer server(std::move(settings), &sink);
  // With --port 0 the port printed below is the one the system picked.
  if (!server.Listen(&error)) {
    std::fprintf(stderr, "tolvik-device: %s\n", error.c_str());
    return 1;
  }
  // g_server is set before the handlers are installed, so a signal always finds the server.
  g_server = &server;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A write to a socket its client has closed then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  sink.Line("listening port=" + std::to_string(server.port()));

  std::unique_ptr<RtspServer> rtsp;
  if (options.rtsp_port >= 0) {
    RtspSettings rs;
    rs.listen = options.listen;
    rs.port = options.rtsp_port;
    // With --rtsp-open the RTSP user and password stay empty.
    if (!options.rtsp_open) {
      rs.user = options.user;
      rs.password = options.password;
    }
    rs.encoder.width = options.width;
    rs.encoder.height = options.height;
    rs.encoder.fps = options.fps;
    rs.encoder.bitrate = options.bitrate;
    rs.encoder.key_interval = options.key_interval;
    rs.sub_width = options.sub_width;
    rs.sub_height = options.sub_height;
    rs.sub_bitrate = options.sub_bitrate;
    rs.running = options.rtsp_running;
    rs.codec = options.rtsp_codec;
    rs.channels = options.channels;
    rs.stop_after = options.rtsp_stop_after;
    rs.verbose = options.verbose;
    rs.loop_seconds = options.loop;
    rs.noise = options.noise;
    rs.impairment.loss_percent = options.rtp_loss;
    rs.impairment.reorder_ms = options.rtp_reorder;
    rs.impairment.jitter_ms = options.rtp_jitter;
    rs.impairment.seed = options.rtp_seed;
    rtsp = std::make_unique<RtspServer>(rs, &sink);
    if (!rtsp->Start(&error)) {
      std::fprintf(stderr, "tolvik-device: %s\n", error.c_str());
      return 1;
    }
    sink.Line("rtsp port=" + std::to_string(rtsp->port()));
  }
  std::unique_ptr<OnvifService> onvif;
  std::unique_ptr<OnvifHttpServer> onvif_http;
  if (options.onvif_port >= 0) {
    OnvifSettings os;
    os.host = options.listen;
    os.channel = options.onvif_channel;
    os.width = options.width;
    os.height = options.height;
    os.user = options.user;
    os.password = options.password;
    os.clock_offset = options.onvif_clock_offset;
    os.faults = options.onvif_faults;
    os.imaging = !options.onvif_no_imaging;
    os.http_digest = options.onvif_http_digest;
    os.sync_points = !options.onvif_no_sync;
    if (options.sub_width > 0 && options.sub_height > 0) {
      os.sub_width = options.sub_width;
      os.sub_height = options.sub_height;
    }
    onvif = std::make_unique<OnvifService>(os, &sink);
    // A synchronisation point reaches the simulator's own RTSP streams.
    if (rtsp && options.onvif_stream_port <= 0)
      onvif->set_sync_handler([server = rtsp.get()](const std::string& path) {
        server->ForceKeyFrame(path);
      });
    onvif_http = std::make_unique<OnvifHttpServer>(onvif.get(), &sink);
    if (!onvif_http->Start(options.listen, options.onvif_port, &error)) {
      std::fprintf(stderr, "tolvik-device: %s\n", error.c_str());
      return 1;
    }
    // Picks the port GetStreamUri names: --onvif-stream-port 8554 gives 8554; otherwise the RTSP
    // server's port; with neither, 554.
    const int stream_port = options.onvif_stream_port > 0 ? options.onvif_stream_port
                            : rtsp                        ? rtsp->port()
                                                          : 554;
    onvif->set_ports(onvif_http->port(), stream_port);
    sink.Line("onvif port=" + std::to_string(onvif_http->port()));
  }

  // Blocks until Stop; the ONVIF and RTSP servers are stopped only afterwards, and g_server is
  // cleared before the server object is destroyed.
  server.Run();
  if (onvif_http) onvif_http->Stop();
  if (rtsp) rtsp->Stop();
  g_server = nullptr;
  return 0;
}
