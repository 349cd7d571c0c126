/*
 * Checks SplitStreamAddress against a table of addresses, each giving whether it is usable and, if
 * so, the expected host, port, source number and channel. A second test checks that a 600-byte
 * host is cut to 255 bytes.
 */
#include "protocol/stream_address.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct AddressCase {
  const char16_t* address;
  bool usable;
  const char* host;
  int port;
  uint32_t source;
  int32_t channel;
};

TEST(StreamAddressTest, SplitsFieldsAsOpenUrlReadsThem) {
  const AddressCase cases[] = {
      {u"rtsp://host:8000:1435:0:0:3", true, "host", 8000, 1435, 3},
      {u"rtsp://host:8000", false, "", 0, 0, 0},
      {u"rtsp://127.0.0.1:8000/1/0/0/21", true, "127.0.0.1", 8000, 1, 21},
      {u"a:b:70000:1:2:3:5000", true, "b", 70000, 1, 0},  // channel above 1000 is 0
      {u"x: h :+0012: -7 :\t9:8:-3", true, " h ", 12, static_cast<uint32_t>(-7), -3},
      {u"rtsp://host:0:1:0:0:3", false, "", 0, 0, 0},                // port 0
      {u"rtsp://host:port:1:0:0:3", false, "", 0, 0, 0},             // port not a number
      {u"::::rtsp//host::8000::1:0:0:4", true, "host", 8000, 1, 4},  // empty fields vanish
      {u"rtsp://h:99999999999:1:0:0:2", true, "h", 0x7fffffff, 1, 2},
  };
  // The cases run in order, and ASSERT_EQ ends the test at the first usability mismatch.
  for (const AddressCase& c : cases) {
    StreamAddress parsed;
    bool usable = SplitStreamAddress(c.address, &parsed);
    ASSERT_EQ(usable, c.usable);
    if (!usable) continue;
    EXPECT_EQ(parsed.host, c.host);
    EXPECT_EQ(parsed.port, c.port);
    EXPECT_EQ(parsed.sourceNumber, c.source);
    EXPECT_EQ(parsed.channel, c.channel);
  }
}

TEST(StreamAddressTest, LongHostIsCutTo255Bytes) {
  // The whole address is 620 bytes, under the 1023-byte cut, so the 255 comes from the host limit
  // and not from that cut.
  std::u16string address = u"rtsp://" + std::u16string(600, u'h') + u":8000:1:0:0:1";
  StreamAddress parsed;
  ASSERT_TRUE(SplitStreamAddress(address, &parsed));
  EXPECT_EQ(parsed.host.size(), 255u);
}

}  // namespace
}  // namespace tolvik
