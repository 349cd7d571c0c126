/*
 * Tests the simulator's RTSP server over loopback. Raw DESCRIBE requests written on a TCP socket
 * check three things: each channel's mount answers with an SDP, a channel past the configured
 * count gets 404, and a server with a user and password refuses with a Digest challenge.
 * RtspLaunchLine must name a payloader pay0 for each supported codec and give an empty line for an
 * unknown one. A GStreamer rtspsrc pipeline then plays fifty authenticated sessions in a row,
 * mixing TCP and UDP, and each must see its first buffer within four seconds.
 */
#include "tools/device/rtsp_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace tolvik::device {
namespace {

// Discards every line the server writes, keeping test output quiet.
class NullSink final : public LineSink {
 public:
  void Line(const std::string&) override {}
};

// Sends one RTSP request and returns the answer's head and body (up to 2 s).
std::string Ask(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // Reads only when the connect succeeds and the whole request went out in one write; otherwise
  // the answer is empty and every find() on it in the tests fails.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    // Each poll waits up to 2 s for more data, so the limit applies between reads rather than to
    // the whole exchange.
    while (poll(&p, 1, 2000) > 0) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
      // Stops once the head is complete and there is either no body or the SDP's video line has
      // arrived; a body cut off before m=video keeps the loop reading.
      if (answer.find("\r\n\r\n") != std::string::npos &&
          (answer.find("Content-Length") == std::string::npos || answer.find("m=video") !=
                                                                     std::string::npos))
        break;
    }
  }
  close(fd);
  return answer;
}

std::string Describe(int port, const std::string& path) {
  return Ask(port, "DESCRIBE rtsp://127.0.0.1:" + std::to_string(port) + path +
                       " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
}

TEST(RtspServerTest, DescribesEachChannelAndAsksForCredentials) {
  av_log_set_level(AV_LOG_ERROR);
  NullSink sink;
  // Defaults give 16 channels and no user, so /ch16/sub must exist and /ch17 must not.
  RtspSettings open;
  RtspServer server(open, &sink);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  EXPECT_NE(Describe(server.port(), "/ch1").find("H264"), std::string::npos);
  EXPECT_NE(Describe(server.port(), "/ch16/sub").find("RTSP/1.0 200"), std::string::npos);
  EXPECT_NE(Describe(server.port(), "/ch17").find("RTSP/1.0 404"), std::string::npos);
  // The first server is stopped before the second one is started.
  server.Stop();

  RtspSettings secured;
  secured.user = "admin";
  secured.password = "secret";
  RtspServer guarded(secured, &sink);
  ASSERT_TRUE(guarded.Start(&error)) << error;
  const std::string refused = Describe(guarded.port(), "/ch1");
  EXPECT_NE(refused.find("RTSP/1.0 401"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Digest"), std::string::npos) << refused;
}

TEST(RtspServerTest, LaunchLinesPerCodec) {
  for (const char* codec : {"h264", "h265", "mjpeg", "vp8"})
    EXPECT_NE(RtspLaunchLine(codec, 352, 288, 25, 512000).find("name=pay0"), std::string::npos)
        << codec;
  EXPECT_EQ(RtspLaunchLine("theora", 352, 288, 25, 512000), "");
}

// A plain RTSP client (GStreamer's rtspsrc) that plays one session and says
// how long the first RTP packet took, or -1 when none came within limit_ms.
int64_t MsToFirstPacket(const std::string& url, const std::string& user,
                        const std::string& password, const char* protocols, int limit_ms) {
  const std::string line = "rtspsrc name=in location=" + url + " protocols=" + protocols +
                           " latency=0 user-id=" + user + " user-pw=" + password +
                           " ! fakesink name=out sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
  if (!pipeline) {
    ADD_FAILURE() << (error ? error->message : "no pipeline");
    if (error) g_error_free(error);
    return -1;
  }
  std::atomic<bool> got{false};
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  GstPad* pad = gst_element_get_static_pad(out, "sink");
  // The probe runs on the streaming thread for each buffer reaching fakesink, which is why the
  // flag is atomic and only ever set.
  gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo*, gpointer flag) {
        static_cast<std::atomic<bool>*>(flag)->store(true);
        return GST_PAD_PROBE_OK;
      },
      &got, nullptr);
  // The probe stays attached after these references are dropped, because the pipeline still holds
  // the pad and element.
  gst_object_unref(pad);
  gst_object_unref(out);
  const auto start = std::chrono::steady_clock::now();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  int64_t ms = -1;
  // Polled every 5 ms, so the measured delay is accurate to about 5 ms.
  for (;;) {
    const int64_t waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    if (got.load()) {
      ms = waited;
      break;
    }
    if (waited > limit_ms) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Going to NULL closes the RTSP session before the pipeline is freed.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ms;
}

// Session after session must get media at once (a session that got none
// used to wait for minutes behind a frame stamped with the clock's absolute
// time: about 1 in 70 fresh simulators, 1 in 375 sessions of one).
TEST(RtspServerTest, SlowFiftySessionsInARowEachGetMedia) {
  av_log_set_level(AV_LOG_ERROR);
  NullSink sink;
  RtspSettings settings;
  settings.user = "admin";
  settings.password = "secret";
  RtspServer server(settings, &sink);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(server.port()) + "/ch1";
  int64_t slowest = 0;
  int failed = 0;
  for (int i = 0; i < 50; ++i) {
    // Every fifth session (i = 4, 9, …, 49) uses UDP, so 10 of the 50 sessions do.
    const int64_t ms = MsToFirstPacket(url, "admin", "secret", i % 5 == 4 ? "udp" : "tcp", 4000);
    if (ms < 0) {
      ++failed;
      ADD_FAILURE() << "session " << i << " got no media within 4 s";
    }
    // A failed session's -1 never raises the maximum.
    slowest = std::max(slowest, ms);
  }
  EXPECT_EQ(failed, 0);
  RecordProperty("slowest_ms", static_cast<int>(slowest));
}

}  // namespace
}  // namespace tolvik::device
