#include "tools/device/rtsp_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace tolvik::device {
namespace {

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
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    while (poll(&p, 1, 2000) > 0) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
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
  RtspSettings open;
  RtspServer server(open, &sink);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  EXPECT_NE(Describe(server.port(), "/ch1").find("H264"), std::string::npos);
  EXPECT_NE(Describe(server.port(), "/ch16/sub").find("RTSP/1.0 200"), std::string::npos);
  EXPECT_NE(Describe(server.port(), "/ch17").find("RTSP/1.0 404"), std::string::npos);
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

}  // namespace
}  // namespace tolvik::device
