/*
 * Sends one WS-Discovery Probe for network video transmitters to the multicast group and collects
 * the addresses found in the replies until the time-out. DiscoveryProbeMessage builds the SOAP
 * envelope with a random message id. ProbeCameras opens a UDP socket, optionally pins its outgoing
 * interface, sends the probe once, then polls and reads replies against one fixed deadline. Each
 * reply goes to ParseProbeMatches, and new addresses are appended in arrival order.
 */
#include "onvif/ws_discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "onvif/soap_reply.h"

namespace tolvik {

namespace {

constexpr const char* kGroup = "239.255.255.250";
constexpr uint16_t kPort = 3702;

// Closes the descriptor on every return path of ProbeCameras, including the early failures.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string DiscoveryProbeMessage() {
  std::random_device random;
  char id[64];
  // Fills a UUID-shaped string with random hex digits, with the fixed "4" and "a" digits in the
  // version and variant places; the masks trim each value to its field width, for example random()
  // & 0xFFF to three digits.
  std::snprintf(id, sizeof id, "uuid:%08x-%04x-4%03x-a%03x-%08x%04x", random(), random() & 0xFFFF,
                random() & 0xFFF, random() & 0xFFF, random(), random() & 0xFFFF);
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
             "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
             "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
             "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header><a:MessageID>") +
         id +
         "</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
         "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
         "</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types>"
         "</d:Probe></s:Body></s:Envelope>";
}

std::vector<std::string> ProbeCameras(int timeout_ms, const std::string& interface_address) {
  std::vector<std::string> found;
  Socket s;
  s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return found;
  if (!interface_address.empty()) {
    in_addr local{};
    if (inet_pton(AF_INET, interface_address.c_str(), &local) != 1) return found;
    // Multicast goes out through the interface that owns this address instead of the routing
    // table's choice; an unparsable address returns an empty list before anything is sent.
    setsockopt(s.fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
  }
  const unsigned char ttl = 1;  // the local network only
  setsockopt(s.fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kPort);
  inet_pton(AF_INET, kGroup, &group.sin_addr);
  const std::string probe = DiscoveryProbeMessage();
  if (sendto(s.fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&group),
             sizeof group) < 0)
    return found;
  // The deadline is fixed once, so a stream of replies cannot stretch the wait: with 1500 ms and
  // an answer after 400 ms, the next poll waits about 1100 ms.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Large enough for any UDP datagram, so no reply is cut short.
  std::vector<char> buffer(65536);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{s.fd, POLLIN, 0};
    // Zero (time-out) and negative (error) results both end the collection.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = recv(s.fd, buffer.data(), buffer.size(), 0);
    // A failed or empty read is skipped and the loop polls again with the remaining time.
    if (n <= 0) continue;
    for (const std::string& address :
         ParseProbeMatches(std::string_view(buffer.data(), static_cast<size_t>(n)))) {
      // Cameras often answer more than once; the linear search keeps each address once, and the
      // list stops growing at 256 entries.
      if (std::find(found.begin(), found.end(), address) == found.end() && found.size() < 256)
        found.push_back(address);
    }
  }
  return found;
}

}  // namespace tolvik
