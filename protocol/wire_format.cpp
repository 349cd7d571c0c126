/*
 * Builds the client's three request packets byte by byte and reads records out of received
 * packets. Each builder starts from StartPacket's zeroed buffer, with the length word and marker
 * already filled. It then writes record headers and payload fields at fixed offsets, so any byte
 * it does not write stays zero. TlvWalker and CopyRecordPayload limit every read to the packet and
 * area sizes.
 */
#include "protocol/wire_format.h"

#include <algorithm>
#include <cstring>

namespace tolvik {
namespace {

void PutBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void PutLittleEndian16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLittleEndian32(uint8_t* p, uint32_t v) {
  PutLittleEndian16(p, static_cast<uint16_t>(v));
  PutLittleEndian16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Packet header and one record header; returns the packet of `size` bytes.
std::vector<uint8_t> StartPacket(size_t size, uint32_t marker) {
  std::vector<uint8_t> packet(size, 0);
  // The length word counts the bytes after itself: a 76-byte login packet carries 72.
  PutBigEndian32(packet.data(), static_cast<uint32_t>(size - 4));
  PutLittleEndian32(packet.data() + 4, marker);
  return packet;
}

void PutTlvHeader(uint8_t* p, uint16_t type, uint16_t length) {
  PutLittleEndian16(p, type);
  PutLittleEndian16(p + 2, length);
}

// Copies a NUL-terminated text into a zeroed field: bytes up to the first NUL,
// at most the field width (a text that fills the field has no terminator).
void PutTextField(uint8_t* field, size_t width, std::string_view text) {
  size_t end = text.find('\0');
  // Text without a NUL is copied up to the field width: a 40-byte user fills all 32 bytes with no
  // terminator, and "ab\0cd" copies 2 bytes.
  if (end == std::string_view::npos) end = text.size();
  std::memcpy(field, text.data(), std::min(end, width));
}

}  // namespace

LoginChannelBytes LoginChannelFor(int32_t selection) {
  // Example: 5 gives {5, 0, 0}, 20 gives the fifth page {255, 0, 9}, and -1 or 23 gives {255, 0,
  // 0}.
  if (selection >= 0 && selection <= 15) return {static_cast<uint8_t>(selection), 0, 0};
  static constexpr LoginChannelBytes kPages[] = {
      {255, 0, 4}, {255, 4, 4}, {255, 8, 4}, {255, 12, 4}, {255, 0, 9}, {255, 7, 9}, {255, 0, 16},
  };
  if (selection >= 16 && selection <= 22) return kPages[selection - 16];
  return {255, 0, 0};
}

std::vector<uint8_t> BuildLoginPacket(std::string_view user, std::string_view password,
                                      uint32_t sourceNumber, int32_t selection) {
  std::vector<uint8_t> packet = StartPacket(kLoginPacketSize, kMarkerLogin);
  uint8_t* p = packet.data() + kPacketHeaderSize;
  // The preamble record fills bytes 8 to 15, the login record header sits at 16, and its 56-byte
  // payload at 20 to 75 holds the user at 0, the password at 32, the source number at 48 and the
  // channel bytes at 53 to 55.
  PutTlvHeader(p, TLV_PREAMBLE, 4);
  PutLittleEndian16(p + 4, 4);
  PutLittleEndian16(p + 6, 1);
  p += 8;
  PutTlvHeader(p, TLV_LOGIN_REQUEST, 56);
  p += 4;
  PutTextField(p, kLoginUserField, user);
  PutTextField(p + 32, kLoginPasswordField, password);
  PutLittleEndian32(p + 48, sourceNumber);
  LoginChannelBytes channel = LoginChannelFor(selection);
  p[52] = 0;
  p[53] = channel.channel;
  p[54] = channel.firstChannel;
  p[55] = channel.count;
  return packet;
}

std::vector<uint8_t> BuildLiveRequestPacket(uint32_t sourceNumber, int32_t selection) {
  std::vector<uint8_t> packet = StartPacket(kLivePacketSize, kMarkerLive);
  uint8_t* p = packet.data() + kPacketHeaderSize;
  PutTlvHeader(p, TLV_LIVE_REQUEST, 8);
  PutLittleEndian32(p + 4, sourceNumber);
  // The selection is cut to its low byte and written twice; payload bytes 6 and 7 stay zero.
  p[8] = static_cast<uint8_t>(selection);
  p[9] = static_cast<uint8_t>(selection);
  return packet;
}

std::vector<uint8_t> BuildPtzPacket(int32_t channel, int32_t controlCode) {
  std::vector<uint8_t> packet = StartPacket(kPtzPacketSize, kMarkerPtz);
  uint8_t* p = packet.data() + kPacketHeaderSize;
  PutTlvHeader(p, TLV_PTZ_CONTROL, 8);
  PutLittleEndian32(p + 4, 1);
  // Channel and control code are each cut to their low byte.
  p[8] = static_cast<uint8_t>(channel);
  p[9] = static_cast<uint8_t>(controlCode);
  return packet;
}

void CopyRecordPayload(const TlvRecord& record, uint8_t* area, size_t areaSize) {
  std::memset(area, 0, areaSize);
  // The area is zeroed first, so a short record leaves a zero tail: 18 available bytes in a
  // 40-byte area leave bytes 18 to 39 zero.
  size_t n = std::min(record.available, areaSize);
  if (n > 0) std::memcpy(area, record.payload, n);
}

bool TlvWalker::Next(TlvRecord* record) {
  if (position_ >= length_ || length_ - position_ < kTlvHeaderSize) {
    // Moves to the end, or stays past it, so every later call also returns false.
    position_ = length_ > position_ ? length_ : position_;
    return false;
  }
  const uint8_t* p = packet_ + position_;
  record->type = ReadLittleEndian16(p);
  record->length = ReadLittleEndian16(p + 2);
  position_ += kTlvHeaderSize;
  record->payload = packet_ + position_;
  record->available = std::min<size_t>(record->length, length_ - position_);
  // Advances by the declared length even past the end. In a 22-byte packet, a record at 8 that
  // declares 100 has 10 bytes available, and the walk ends at position 112.
  position_ += record->length;
  return true;
}

}  // namespace tolvik
