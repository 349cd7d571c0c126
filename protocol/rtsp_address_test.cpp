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
      {"rtsp://cam:/x", "cam", "554"},          // empty port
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

TEST(SplitAddressCredentialsTest, TakesOutDecodedCredentials) {
  struct Case {
    const char* address;
    const char* rest;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"rtsp://admin:p%40ss%20word@cam:554/ch1", "rtsp://cam:554/ch1", "admin", "p@ss word"},
      {"rtsps://u:p@ss@cam/x", "rtsps://cam/x", "u", "p@ss"},  // '@' inside the password
      {"rtsp://user@cam/x", "rtsp://cam/x", "user", ""},
      {"rtsp://cam/x?a=b@c", "rtsp://cam/x?a=b@c", "", ""},  // '@' after the authority
      {"rtsp://u:%zz@cam", "rtsp://cam", "u", "%zz"},        // not an escape: kept
  };
  for (const Case& c : cases) {
    const AddressCredentials got = SplitAddressCredentials(c.address);
    EXPECT_EQ(got.address, c.rest) << c.address;
    EXPECT_EQ(got.user, c.user) << c.address;
    EXPECT_EQ(got.password, c.password) << c.address;
    // Put back together, the address is the same one.
    if (*c.user && std::string(c.password).find('%') == std::string::npos) {
      EXPECT_EQ(SplitAddressCredentials(AddressWithCredentials(got.address, got.user, got.password))
                    .password,
                c.password);
    }
  }
}

}  // namespace
}  // namespace tolvik
