/*
 * Checks the device wire format from both sides: ParseClientPacket turning client packets into
 * commands or a problem text, PacketReader cutting a byte stream into whole packets, and the Build
 * functions producing device packets with exact byte layouts. Every packet asserted here begins
 * with a big-endian word counting the bytes after it. The records that follow carry a
 * little-endian type and length in their first four bytes, which the assertions read back with the
 * Get helpers.
 */
#include "tools/device/device_wire.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvik::device {
namespace {

// Builds Bytes from a brace list of values, so that test packets can be written inline.
Bytes Hex(std::initializer_list<int> bytes) { return Bytes(bytes.begin(), bytes.end()); }

// The login packet of a client: five-letter user, empty password, source 1,
// selection 3, written out byte by byte as it appears on the wire.
Bytes ExampleLoginPacket() {
  // Starts all zero, so only the header, the user letters and the two numbers need writing; the
  // user begins at offset 20, the password at 52 and the source number at 68.
  Bytes p(76, 0);
  const int head[20] = {0x00, 0x00, 0x00, 0x48, 0x01, 0x00, 0x00, 0x00, 0x28, 0x00,
                        0x04, 0x00, 0x04, 0x00, 0x01, 0x00, 0x29, 0x00, 0x38, 0x00};
  for (int i = 0; i < 20; ++i) p[i] = static_cast<uint8_t>(head[i]);
  const char user[] = "admin";  // then 27 zero bytes and an empty 16-byte password
  for (int i = 0; i < 5; ++i) p[20 + i] = static_cast<uint8_t>(user[i]);
  p[68] = 0x01;  // source number 1
  p[73] = 0x03;  // channel 3
  return p;
}

TEST(DeviceWire, ParsesTheClientLoginPacket) {
  const Bytes packet = ExampleLoginPacket();
  ASSERT_EQ(packet.size(), 76u);
  std::string problem;
  const auto commands = ParseClientPacket(packet, &problem);
  EXPECT_EQ(problem, "");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind, ClientCommand::Kind::kLogin);
  EXPECT_EQ(commands[0].user, "admin");
  EXPECT_EQ(commands[0].password, "");
  EXPECT_EQ(commands[0].source, 1u);
  EXPECT_EQ(commands[0].channel, 3);
}

TEST(DeviceWire, PasswordFillingItsFieldHasNoTerminator) {
  Bytes packet = ExampleLoginPacket();
  const std::string password = "0123456789abcdef";  // 16 bytes, then the source number
  // The 16-byte password at offset 52 runs right up to offset 68, where the nonzero source byte
  // follows, so the parser must take exactly the field's 16 bytes instead of reading up to a zero
  // byte.
  std::copy(password.begin(), password.end(), packet.begin() + 20 + 32);
  std::string problem;
  const auto commands = ParseClientPacket(packet, &problem);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].password, password);
}

TEST(DeviceWire, ParsesLiveRequestAndPtzPackets) {
  struct Case {
    Bytes packet;
    ClientCommand::Kind kind;
    int channel;
    int code;
  } cases[] = {
      {Hex({0, 0, 0, 16, 2, 0, 0, 0, 44, 0, 8, 0, 1, 0, 0, 0, 17, 17, 0, 0}),
       ClientCommand::Kind::kLiveRequest, 17, 0},
      {Hex({0, 0, 0, 16, 0, 0, 0, 0, 51, 0, 8, 0, 1, 0, 0, 0, 3, 11, 0, 0}),
       ClientCommand::Kind::kPtz, 3, 11},
  };
  // Each case is a packet with one record; the command must carry the expected kind and the
  // channel and code that record holds.
  for (const Case& c : cases) {
    std::string problem;
    const auto commands = ParseClientPacket(c.packet, &problem);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, c.kind);
    EXPECT_EQ(commands[0].channel, c.channel);
    EXPECT_EQ(commands[0].code, c.code);
  }
}

TEST(DeviceWire, MalformedRecordsAreReportedNotRead) {
  struct Case {
    const char* name;
    Bytes packet;
  } cases[] = {
      {"runs past the packet", Hex({0, 0, 0, 12, 0, 0, 0, 0, 51, 0, 8, 0, 1, 0, 0, 0})},
      {"too short for a PTZ record", Hex({0, 0, 0, 12, 0, 0, 0, 0, 51, 0, 4, 0, 1, 0, 0, 0})},
      {"truncated record header", Hex({0, 0, 0, 6, 0, 0, 0, 0, 51, 0})},
  };
  for (const Case& c : cases) {
    std::string problem;
    // A malformed record must yield no commands at all, and the reason must be put into problem.
    EXPECT_TRUE(ParseClientPacket(c.packet, &problem).empty()) << c.name;
    EXPECT_NE(problem, "") << c.name;
  }
}

TEST(DeviceWire, ReaderReassemblesPacketsFromSingleBytes) {
  Bytes stream = ExampleLoginPacket();
  const Bytes ptz = Hex({0, 0, 0, 16, 0, 0, 0, 0, 51, 0, 8, 0, 1, 0, 0, 0, 3, 11, 0, 0});
  stream.insert(stream.end(), ptz.begin(), ptz.end());
  PacketReader reader;
  std::vector<Bytes> packets;
  Bytes packet;
  // With one byte per Append, Next can report a packet only once its whole length is buffered; the
  // inner loop drains every packet completed so far, so the login and PTZ packets come out
  // separately and unchanged.
  for (uint8_t b : stream) {
    reader.Append(&b, 1);
    while (reader.Next(&packet) == PacketReader::Status::kPacket) packets.push_back(packet);
  }
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0], ExampleLoginPacket());
  EXPECT_EQ(packets[1], ptz);
}

TEST(DeviceWire, ReaderRefusesUnusableLengthWords) {
  // Each word is written big-endian into the first four of eight bytes, and every one of these
  // words must make Next return kBadLength rather than wait for the bytes it names.
  for (uint32_t word : {0u, 3u, 65533u, 0x80000000u, 0xFFFFFFFFu}) {
    PacketReader reader;
    uint8_t head[8] = {};
    PutU32BE(head, word);
    reader.Append(head, sizeof head);
    Bytes packet;
    EXPECT_EQ(reader.Next(&packet), PacketReader::Status::kBadLength) << word;
  }
  PacketReader reader;
  const uint8_t empty[8] = {0, 0, 0, 4, 0, 0, 0, 0};  // a packet without records
  reader.Append(empty, sizeof empty);
  Bytes packet;
  // A length word of 4 covers only the four bytes after it, so the packet is all 8 bytes and holds
  // no records.
  EXPECT_EQ(reader.Next(&packet), PacketReader::Status::kPacket);
  EXPECT_EQ(packet.size(), 8u);
}

TEST(DeviceWire, DevicePacketsHaveTheDocumentedBytes) {
  EXPECT_EQ(BuildLoginResponsePacket(2), Hex({0, 0, 0, 12, 0, 0, 0, 0, 42, 0, 4, 0, 2, 0, 0, 0}));

  const Bytes identity = BuildIdentityPacket(kDeviceIdentity);
  // 28 bytes in all: the 8-byte head, a 4-byte record header and a 16-byte text, so the length
  // word reads 28 - 4 = 24.
  ASSERT_EQ(identity.size(), 8u + 4 + 16);
  EXPECT_EQ(GetU32BE(identity.data()), 24u);
  EXPECT_EQ(GetU16LE(identity.data() + 8), 70);
  EXPECT_EQ(GetU16LE(identity.data() + 10), 16);
  EXPECT_EQ(std::string(identity.begin() + 12, identity.end()), "9F2C4A7E1B3D5068");
  // Short texts are padded to 16 bytes, long ones cut at 72.
  EXPECT_EQ(GetU16LE(BuildIdentityPacket("ABC").data() + 10), 16);
  // 100 letters exceed the cap, so the record length stops at 72.
  EXPECT_EQ(GetU16LE(BuildIdentityPacket(std::string(100, 'A')).data() + 10), 72);
  // A forced record length pads or cuts exactly (short and long identities).
  const Bytes short_identity = BuildIdentityPacket(kDeviceIdentity, 5);
  // A forced length of 5 keeps only the first five characters, and 300 pads far past the 72-byte
  // cap, so a forced length overrides both the padding and the cut.
  EXPECT_EQ(GetU16LE(short_identity.data() + 10), 5);
  EXPECT_EQ(std::string(short_identity.begin() + 12, short_identity.end()), "9F2C4");
  EXPECT_EQ(BuildIdentityPacket(kDeviceIdentity, 300).size(), 8u + 4 + 300);

  StreamFormat f;
  f.mode = -2;
  f.bitrate = 512000;
  f.width = 352;
  f.height = 288;
  f.fps = 25;
  const Bytes format = BuildStreamFormatPacket(f);
  ASSERT_EQ(format.size(), 8u + 4 + 40);
  // p points at the record body, past the 8-byte head and the 4-byte record header.
  const uint8_t* p = format.data() + 12;
  EXPECT_EQ(GetU16LE(format.data() + 8), 199);
  EXPECT_EQ(GetU16LE(format.data() + 10), 40);
  // The mode -2 is stored as one byte in two's complement, which reads back as 0xFE.
  EXPECT_EQ(p[2], 0xFE);
  EXPECT_EQ(GetU32LE(p + 8), 512000u);
  EXPECT_EQ(GetU16LE(p + 12), 352);
  EXPECT_EQ(GetU16LE(p + 14), 288);
  EXPECT_EQ(p[16], 25);
}

TEST(DeviceWire, FramePacketCarriesHeaderAndOneFrameRecord) {
  const uint8_t frame[5] = {0, 0, 0, 1, 0x65};
  for (bool key : {true, false}) {
    const Bytes packet = BuildFramePacket(0x01020304, key, frame, sizeof frame);
    // The 33 bytes are the 8-byte head, a 16-byte record (4-byte header and 12-byte body with the
    // timestamp at body offset 8), a 4-byte frame record header and the 5 frame bytes.
    ASSERT_EQ(packet.size(), 8u + 16 + 4 + 5);
    EXPECT_EQ(GetU32BE(packet.data()), packet.size() - 4);
    EXPECT_EQ(GetU16LE(packet.data() + 8), 99);
    EXPECT_EQ(GetU16LE(packet.data() + 10), 12);
    EXPECT_EQ(GetU32LE(packet.data() + 12 + 8), 0x01020304u);
    // The frame record's type tells key frames from others: 100 for a key frame, 102 otherwise.
    EXPECT_EQ(GetU16LE(packet.data() + 24), key ? 100 : 102);
    EXPECT_EQ(GetU16LE(packet.data() + 26), 5);
    EXPECT_EQ(Bytes(packet.begin() + 28, packet.end()), Bytes(frame, frame + 5));
  }
  // The largest frame that fits still makes a packet the client accepts.
  const Bytes big(kMaxFramePayload, 7);
  // kMaxFramePayload is the frame size at which the built packet reaches kClientMaxPacket exactly,
  // no more.
  EXPECT_EQ(BuildFramePacket(0, true, big.data(), big.size()).size(), kClientMaxPacket);
}

TEST(DeviceWire, OversizePaddingKeepsRecordsWalkable) {
  const uint8_t frame[100] = {0, 0, 0, 1, 0x41};
  const Bytes packet = BuildFramePacket(40, false, frame, sizeof frame, kClientMaxPacket + 4096);
  EXPECT_GE(packet.size(), kClientMaxPacket + 4096);
  EXPECT_EQ(GetU32BE(packet.data()), packet.size() - 4);
  size_t pos = 8;
  int records = 0;
  // Walks the records by their length fields from the first record at offset 8; landing exactly on
  // the end shows that no record's length overruns the packet or leaves a gap.
  while (pos + 4 <= packet.size()) {
    pos += 4 + GetU16LE(packet.data() + pos + 2);
    ++records;
  }
  EXPECT_EQ(pos, packet.size());
  // At least four records means the padding adds at least two records beyond the header and frame
  // records.
  EXPECT_GE(records, 4);
}

}  // namespace
}  // namespace tolvik::device
