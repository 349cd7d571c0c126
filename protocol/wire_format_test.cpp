/*
 * Checks the bytes the wire-format builders produce, and checks that the TLV walker and the
 * payload copier stay inside their buffers. Expected packets are assembled with Concat from byte
 * groups, so each field's width is visible. The login tests pin a 76-byte packet laid out as
 * follows: the user at offsets 20 to 52, the password at 52 to 68, a little-endian 32-bit value at
 * 68 to 72 and four selection bytes at 72 to 76. The walker tests build packets with the Packet
 * and Record helpers and check where records end and how much payload is reported as present.
 */
#include "protocol/wire_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "protocol/test_packets.h"

namespace tolvik {
namespace {

using testing::Bytes;
using ::testing::ElementsAreArray;

// Appends the groups in the given order into one buffer, so an expected packet can be written
// field by field.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(WireFormatTest, LoginPacketBytes) {
  Bytes expected = Concat({{0x00, 0x00, 0x00, 0x48},
                           {0x01, 0x00, 0x00, 0x00},
                           {0x28, 0x00, 0x04, 0x00},
                           {0x04, 0x00, 0x01, 0x00},
                           {0x29, 0x00, 0x38, 0x00},
                           {'a', 'd', 'm', 'i', 'n'},
                           Bytes(27, 0),
                           Bytes(16, 0),
                           {0x01, 0x00, 0x00, 0x00},
                           {0x00, 0x03, 0x00, 0x00}});
  // Five 4-byte groups make 20 bytes, then 5 + 27 for the user, 16 for the password and two more
  // 4-byte groups: 20 + 32 + 16 + 8 = 76.
  ASSERT_EQ(expected.size(), 76u);
  EXPECT_THAT(BuildLoginPacket("admin", "", 1, 3), ElementsAreArray(expected));
}

TEST(WireFormatTest, LoginTextFieldsAreCutToTheirWidth) {
  std::string longUser(40, 'u');
  Bytes packet = BuildLoginPacket(longUser, "0123456789abcdefXYZ", 0x01020304, 0);
  ASSERT_EQ(packet.size(), 76u);
  // The 40-character user keeps only its first 32 characters and the 19-character password only
  // its first 16; neither field gets a terminating zero.
  EXPECT_EQ(std::string(packet.begin() + 20, packet.begin() + 52), std::string(32, 'u'));
  EXPECT_EQ(std::string(packet.begin() + 52, packet.begin() + 68), "0123456789abcdef");
  EXPECT_THAT(Bytes(packet.begin() + 68, packet.end()),
              ElementsAreArray(Bytes{0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}));
  // Text after an embedded NUL is not sent.
  Bytes cut = BuildLoginPacket(std::string("ab\0cd", 5), "", 1, 0);
  // The characters after the NUL never reach the packet, so offsets 22 and 23 stay zero.
  EXPECT_EQ(cut[20], 'a');
  EXPECT_EQ(cut[21], 'b');
  EXPECT_EQ(cut[22], 0);
  EXPECT_EQ(cut[23], 0);
}

TEST(WireFormatTest, LoginChannelBytesForEverySelectionKind) {
  struct Case {
    int32_t selection;
    uint8_t channel, first, count;
  } cases[] = {{0, 0, 0, 0},     {15, 15, 0, 0},   {16, 255, 0, 4}, {17, 255, 4, 4},
               {18, 255, 8, 4},  {19, 255, 12, 4}, {20, 255, 0, 9}, {21, 255, 7, 9},
               {22, 255, 0, 16}, {23, 255, 0, 0},  {200, 255, 0, 0}};
  // Selections 0 to 15 appear as the channel byte itself. 16 to 19 give channel 255, first 0, 4, 8
  // or 12 and count 4. 20 and 21 give count 9 from 0 or 7, and 22 gives count 16 from 0. 23 and
  // anything above give 255 with two zeros.
  for (const Case& c : cases) {
    Bytes packet = BuildLoginPacket("u", "p", 1, c.selection);
    EXPECT_EQ(packet[72], 0) << c.selection;
    EXPECT_EQ(packet[73], c.channel) << c.selection;
    EXPECT_EQ(packet[74], c.first) << c.selection;
    EXPECT_EQ(packet[75], c.count) << c.selection;
  }
}

TEST(WireFormatTest, LiveRequestAndPtzPacketBytes) {
  // The second argument, 17, is written twice, at offsets 16 and 17.
  EXPECT_THAT(BuildLiveRequestPacket(1, 17),
              ElementsAreArray(Bytes{0x00, 0x00, 0x00, 0x10, 0x02, 0x00, 0x00, 0x00, 0x2C, 0x00,
                                     0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 17,   17,   0x00, 0x00}));
  // Here the two arguments go to offsets 16 and 17 in call order.
  EXPECT_THAT(BuildPtzPacket(3, 11),
              ElementsAreArray(Bytes{0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x33, 0x00,
                                     0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 3,    11,   0x00, 0x00}));
}

TEST(WireFormatTest, WalkerStopsAtPacketEndAndBoundsPayloads) {
  using testing::Packet;
  using testing::Record;
  // A packet with length 4 has no records.
  Bytes empty = Packet({});
  TlvWalker none(empty.data(), empty.size());
  TlvRecord record;
  EXPECT_FALSE(none.Next(&record));

  // The second record claims 1000 bytes but only 3 are in the packet.
  Bytes packet = Packet({Record(99, Bytes(12, 1)), Record(100, Bytes{7, 8, 9}, 1000)});
  TlvWalker walker(packet.data(), packet.size());
  ASSERT_TRUE(walker.Next(&record));
  EXPECT_EQ(record.type, 99);
  EXPECT_EQ(record.available, 12u);
  ASSERT_TRUE(walker.Next(&record));
  EXPECT_EQ(record.type, 100);
  EXPECT_EQ(record.length, 1000);
  // length keeps what the record claims (1000), while available is cut to the three bytes really
  // left in the buffer.
  EXPECT_EQ(record.available, 3u);
  EXPECT_FALSE(walker.Next(&record));

  // Two trailing bytes are not a record header.
  Bytes tail = Packet({Record(40, Bytes{4, 0, 1, 0})});
  tail.push_back(0x63);
  tail.push_back(0x00);
  tail[3] += 2;
  TlvWalker shortWalker(tail.data(), tail.size());
  ASSERT_TRUE(shortWalker.Next(&record));
  // After the one real record, the two extra bytes are too few for a record header, so Next
  // returns false.
  EXPECT_FALSE(shortWalker.Next(&record));
}

TEST(WireFormatTest, CopyRecordPayloadNeverPassesTheArea) {
  uint8_t area[6] = {9, 9, 9, 9, 9, 9};
  uint8_t guard = 0x55;
  Bytes payload(100, 0xEE);
  TlvRecord big{70, 100, payload.data(), payload.size()};
  // With 100 bytes available and room for 4, only area[0] to area[3] are written.
  CopyRecordPayload(big, area, 4);
  EXPECT_EQ(area[3], 0xEE);
  EXPECT_EQ(area[4], 9);
  TlvRecord small{70, 100, payload.data(), 2};
  // With 2 bytes available and room for 6, the two bytes are copied and the rest of the area is
  // set to zero.
  CopyRecordPayload(small, area, 6);
  EXPECT_THAT(area, ElementsAreArray({0xEE, 0xEE, 0, 0, 0, 0}));
  // A neighbouring variable keeps its value after both copies.
  EXPECT_EQ(guard, 0x55);
}

}  // namespace
}  // namespace tolvik
