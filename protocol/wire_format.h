// Bytes of the device protocol: the 8-byte packet header (big-endian length,
// little-endian marker), the 4-byte record header (little-endian type and
// length), the three request packets the client sends, and a bounded record
// walker for received packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {

// Record types.
enum TlvType : uint16_t {
  TLV_PREAMBLE = 40,
  TLV_LOGIN_REQUEST = 41,
  TLV_LOGIN_RESPONSE = 42,
  TLV_LIVE_REQUEST = 44,
  TLV_PTZ_CONTROL = 51,
  TLV_SKIPPED_65 = 65,
  TLV_DEVICE_IDENTITY = 70,
  TLV_FRAME_HEADER = 99,
  TLV_FRAME_DATA_100 = 100,
  TLV_FRAME_DATA_102 = 102,
  TLV_STREAM_FORMAT = 199,
};

constexpr size_t kPacketHeaderSize = 8;
constexpr size_t kTlvHeaderSize = 4;
constexpr size_t kLoginPacketSize = 76;
constexpr size_t kLivePacketSize = 20;
constexpr size_t kPtzPacketSize = 20;
constexpr size_t kLoginUserField = 32;
constexpr size_t kLoginPasswordField = 16;

// Copy areas for received record payloads.
constexpr size_t kLoginResponseArea = 4;
constexpr size_t kFrameHeaderArea = 12;
constexpr size_t kStreamFormatArea = 40;
constexpr size_t kDeviceIdentityArea = 72;
constexpr size_t kDeviceIdentityLength = 16;

// The identity text that every supported device sends.
constexpr char kDeviceIdentityText[] = "9F2C4A7E1B3D5068";

// Login results.
constexpr uint16_t kLoginAccepted = 1;
constexpr uint16_t kLoginBadUser = 2;

// Packet marker values the client sends.
constexpr uint32_t kMarkerLogin = 1;
constexpr uint32_t kMarkerLive = 2;
constexpr uint32_t kMarkerPtz = 0;

inline uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint16_t ReadLittleEndian16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The channel, first-channel and count bytes of a login request for a
// channel selection (0-15 one channel, 16-22 a multi-picture page).
struct LoginChannelBytes {
  uint8_t channel;
  uint8_t firstChannel;
  uint8_t count;
};
LoginChannelBytes LoginChannelFor(int32_t selection);

// `user` and `password` are 8-bit (GBK) texts; only what fits their fields is sent.
std::vector<uint8_t> BuildLoginPacket(std::string_view user, std::string_view password,
                                      uint32_t sourceNumber, int32_t selection);
std::vector<uint8_t> BuildLiveRequestPacket(uint32_t sourceNumber, int32_t selection);
std::vector<uint8_t> BuildPtzPacket(int32_t channel, int32_t controlCode);

// One record of a received packet. `payload` points into the packet and
// `available` is how many payload bytes really lie inside it (never more than
// `length`, fewer when the declared length runs past the end of the packet).
struct TlvRecord {
  uint16_t type;
  uint16_t length;
  const uint8_t* payload;
  size_t available;
};

// Copies at most `area` bytes of a record's payload into a zeroed area of that
// size (the area's tail stays zero).
void CopyRecordPayload(const TlvRecord& record, uint8_t* area, size_t area_size);

// Walks the records of one complete packet from byte 8 to its end.
class TlvWalker {
 public:
  TlvWalker(const uint8_t* packet, size_t length) : packet_(packet), length_(length) {}
  // Fills `record` and advances past it; false at the end of the packet or
  // when fewer than 4 bytes of a record header remain.
  bool Next(TlvRecord* record);
  size_t Position() const { return position_; }

 private:
  const uint8_t* packet_;
  size_t length_;
  size_t position_ = kPacketHeaderSize;
};

}  // namespace tolvik
