/*
 * Checks ProbeCameras against a fake camera inside a private network namespace, and checks that
 * probe messages carry the requested type with a new id each time. The namespace test runs in a
 * forked child that sets up loopback multicast, starts a responder thread, probes, and reports the
 * outcome as its exit code; the parent maps that code to pass, fail or skip.
 */
#include "onvif/ws_discovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

namespace tolvik {
namespace {

// The exit code the child uses to mean that the environment could not be set up, which the parent
// turns into a skip rather than a failure.
constexpr int kSkipped = 77;

// Inside a private network namespace: loopback up with multicast, so that
// probes never reach the machine's own interfaces.
bool EnterPrivateNetwork() {
  // An unprivileged process gets a network namespace only together with a user namespace; the
  // plain network namespace is tried second for processes that already hold the privilege.
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 && unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The comma expression sets the up and multicast flags inside the && chain, so the set call runs
  // only after the flags were read.
  const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP | IFF_MULTICAST, true) &&
                  ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) close(fd);
  return up;
}

// A camera on loopback that answers one probe with its device address.
int AnswerOneProbe(int fd) {
  char buffer[8192];
  sockaddr_in from{};
  socklen_t length = sizeof from;
  pollfd p{fd, POLLIN, 0};
  // Returns 1 when no probe arrives within 3 s, longer than the prober's 1.5 s wait.
  if (poll(&p, 1, 3000) <= 0) return 1;
  const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
  // Returns 2 when the datagram is unreadable or does not ask for video transmitters.
  if (n <= 0 || std::string(buffer, n).find("NetworkVideoTransmitter") == std::string::npos) return 2;
  const std::string answer =
      "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
      "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><e:Body><d:ProbeMatches>"
      "<d:ProbeMatch><d:XAddrs>http://127.0.0.1:8080/onvif/device_service</d:XAddrs>"
      "</d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>";
  for (int copy = 0; copy < 2; ++copy)  // answers may come twice; the list has it once
    sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  return 0;
}

int ProbeInPrivateNetwork() {
  if (!EnterPrivateNetwork()) return kSkipped;
  const int camera = socket(AF_INET, SOCK_DGRAM, 0);
  const int one = 1;
  // Lets the bind to the discovery port succeed next to any other socket on that port.
  setsockopt(camera, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(3702);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ip_mreq group{};
  inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
  // Joins the group on loopback, matching the interface ProbeCameras is told to send from.
  inet_pton(AF_INET, "127.0.0.1", &group.imr_interface);
  if (bind(camera, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      setsockopt(camera, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0)
    return kSkipped;
  int answered = -1;
  std::thread responder([&] { answered = AnswerOneProbe(camera); });
  const std::vector<std::string> found = ProbeCameras(1500, "127.0.0.1");
  responder.join();
  // Maps responder failures to 11 and 12, so the exit code shows which step failed.
  if (answered != 0) return 10 + answered;
  // Exactly one entry is expected even though the responder sends its answer twice, which checks
  // the duplicate filter; a wrong list gives 20.
  return found == std::vector<std::string>{"http://127.0.0.1:8080/onvif/device_service"} ? 0 : 20;
}

TEST(WsDiscoveryTest, FindsTheCameraThatAnswersInAPrivateNetwork) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The namespace change stays in the child; _exit skips the parent's exit handlers and test
  // teardown.
  if (child == 0) _exit(ProbeInPrivateNetwork());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no private network namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WsDiscoveryTest, ProbeAsksForVideoTransmittersWithFreshIds) {
  const std::string a = DiscoveryProbeMessage(), b = DiscoveryProbeMessage();
  EXPECT_NE(a.find("<d:Types>dn:NetworkVideoTransmitter</d:Types>"), std::string::npos);
  // Two calls must differ, and only the message id varies between them.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tolvik
