// Device side of the packet format: builds the packets a device sends and
// reads the packets a client sends. Written independently of the client's
// protocol code so that a fault on one side shows up against the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik::device {

using Bytes = std::vector<uint8_t>;

// Record types.
inline constexpr uint16_t TLV_PREAMBLE = 40;
inline constexpr uint16_t TLV_LOGIN_REQUEST = 41;
inline constexpr uint16_t TLV_LOGIN_RESPONSE = 42;
inline constexpr uint16_t TLV_LIVE_REQUEST = 44;
inline constexpr uint16_t TLV_PTZ_CONTROL = 51;
inline constexpr uint16_t TLV_SKIPPED_65 = 65;
inline constexpr uint16_t TLV_DEVICE_IDENTITY = 70;
inline constexpr uint16_t TLV_FRAME_HEADER = 99;
inline constexpr uint16_t TLV_FRAME_DATA_100 = 100;
inline constexpr uint16_t TLV_FRAME_DATA_102 = 102;
inline constexpr uint16_t TLV_STREAM_FORMAT = 199;

inline constexpr size_t kPacketHeaderSize = 8;
inline constexpr size_t kRecordHeaderSize = 4;
inline constexpr size_t kMaxRecordPayload = 0xFFFF;
// Largest whole packet a client takes in; bigger ones are dropped by it.
inline constexpr size_t kClientMaxPacket = 65536;
inline constexpr size_t kFrameHeaderPayload = 12;
// Largest access unit that fits one frame packet the client accepts.
inline constexpr size_t kMaxFramePayload = kClientMaxPacket - kPacketHeaderSize -
                                           (kRecordHeaderSize + kFrameHeaderPayload) -
                                           kRecordHeaderSize;
inline constexpr size_t kStreamFormatPayload = 40;
inline constexpr size_t kIdentityTextSize = 16;
inline constexpr size_t kIdentityMaxPayload = 72;
inline constexpr size_t kLoginRequestPayload = 56;
// Packets a client sends are small; anything above this is refused.
inline constexpr size_t kMaxClientPacket = 65536;

inline constexpr char kDeviceIdentity[] = "9F2C4A7E1B3D5068";

// Markers of the packets this device sends (not interpreted by the client).
inline constexpr uint32_t kDeviceMarker = 0;

void PutU16LE(uint8_t* p, uint16_t v);
void PutU32LE(uint8_t* p, uint32_t v);
void PutU32BE(uint8_t* p, uint32_t v);
uint16_t GetU16LE(const uint8_t* p);
uint32_t GetU32LE(const uint8_t* p);
uint32_t GetU32BE(const uint8_t* p);

// Builds one packet: 8-byte header (big-endian length, little-endian marker)
// followed by records.
class PacketWriter {
 public:
  explicit PacketWriter(uint32_t marker = kDeviceMarker);
  // Appends one record; payloads above 65535 bytes are cut to that size.
  void AddRecord(uint16_t type, const uint8_t* data, size_t size);
  void AddRecord(uint16_t type, const Bytes& payload) {
    AddRecord(type, payload.data(), payload.size());
  }
  size_t size() const { return bytes_.size(); }
  // Writes the length word and hands the packet over.
  Bytes Finish();

 private:
  Bytes bytes_;
};

struct StreamFormat {
  int8_t mode = 1;
  uint32_t bitrate = 0;  // bits per second
  uint16_t width = 0;
  uint16_t height = 0;
  int8_t fps = 25;
};

Bytes BuildLoginResponsePacket(uint16_t result);
// The identity text is padded with NULs to 16 bytes and cut at 72; a given
// record_length (up to 65535) pads or cuts it to exactly that many bytes.
Bytes BuildIdentityPacket(std::string_view identity,
                          std::optional<size_t> record_length = std::nullopt);
Bytes BuildStreamFormatPacket(const StreamFormat& format);
// One access unit: a frame header record with the time stamp, then one frame
// record (type 100 for key frames, 102 otherwise). When pad_to is larger than
// the packet, records of type 65 are appended until the packet reaches it.
Bytes BuildFramePacket(uint32_t timestamp_ms, bool key, const uint8_t* data, size_t size,
                       size_t pad_to = 0);

// Cuts a received byte stream into whole packets.
class PacketReader {
 public:
  enum class Status { kNeedMore, kPacket, kBadLength };
  explicit PacketReader(size_t max_packet = kMaxClientPacket) : max_packet_(max_packet) {}
  void Append(const uint8_t* data, size_t size);
  // Takes the next complete packet (header included) out of the stream.
  // kBadLength: the length word is below 4 or the packet would exceed the limit;
  // the stream cannot be resynchronised after that.
  Status Next(Bytes* packet);
  uint32_t last_length_word() const { return last_length_; }

 private:
  size_t max_packet_;
  Bytes buffer_;
  size_t start_ = 0;
  uint32_t last_length_ = 0;
};

struct ClientCommand {
  enum class Kind { kLogin, kLiveRequest, kPtz };
  Kind kind = Kind::kLogin;
  std::string user;      // login
  std::string password;  // login
  uint32_t source = 0;   // login, live request
  int channel = 0;       // login (channel byte), live request (selection), PTZ
  int code = 0;          // PTZ control code
};

// Walks the records of one client packet. Records of other types are skipped;
// a record running past the packet or too short for its type is reported in
// *problem (the walk stops at a record that runs past the packet).
std::vector<ClientCommand> ParseClientPacket(const Bytes& packet, std::string* problem);

}  // namespace tolvik::device
