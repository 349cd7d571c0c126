#include "protocol/rtsp_address.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(HostPortOfTest, TakesHostAndPortFromTheAuthority) {
  struct Case {
    const char* address;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"rtsp://cam/ch1", "cam", "554"},
      {"rtsp://u:p@cam:8554/ch1", "cam", "8554"},
      {"rtsp://u:p@ss@cam:10554", "cam", "10554"},  // '@' inside the password
      {"http://10.0.0.5:8080/onvif/device_service", "10.0.0.5", "8080"},
      {"http://[fe80::1]:81/onvif", "[fe80::1]", "81"},
      {"http://[fe80::1]/onvif", "[fe80::1]", "554"},
      {"rtsp://cam:/x", "cam", "554"},      // empty port
      {"rtsp://cam:99999999/x", "cam", "554"},  // not a port
      {"rtsp://cam?x=1", "cam", "554"},
      {"not an address", "", ""},
  };
  for (const Case& c : cases) {
    const AddressHostPort got = HostPortOf(c.address, "554");
    EXPECT_EQ(got.host, c.host) << c.address;
    EXPECT_EQ(got.port, c.port) << c.address;
  }
}

}  // namespace
}  // namespace tolvik
