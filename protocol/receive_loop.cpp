// The session thread's receive loop and the demultiplexer of received
// packets, which walks each packet once.
#include <cstring>

#include "protocol/device_session.h"
#include "shell/diagnostic_log.h"
#include "shell/status_texts.h"

namespace tolvik {

void DeviceSession::ReceiveLoop() {
  // Each wake-up takes everything the socket holds in one read (up to the
  // buffer's free space) and then hands on every whole packet in the buffer;
  // a packet's unfinished tail moves to the front and waits for the next
  // read. One wait and one read per wake-up, however the bytes were cut.
  uint8_t* buffer = receiveBuffer_.get();
  size_t start = 0;   // first byte of the packet not yet handed on
  size_t filled = 0;  // bytes in the buffer
  bool receiveError = false;
  while (!StopRequested()) {
    // Hand on the whole packets already here.
    while (filled - start >= 4 && !StopRequested()) {
      const uint32_t expected = ReadBigEndian32(buffer + start);
      // A packet that would not fit the receive buffer is never read into it,
      // and an empty one is a fault of the device.
      if (expected == 0 || uint64_t{expected} + 4 > kReceiveBufferSize) {
        DebugTrace("收到包长度is %u", expected);
        receiveError = true;
        break;
      }
      if (filled - start < expected + 4) break;
      DebugTrace("收到包长度is %u", expected);
      DebugTrace("PutPacketToQueueOwspEx in");
      PutPacketToQueueOwspEx(buffer + start, static_cast<int>(expected + 4));
      DebugTrace("PutPacketToQueueOwspEx out");
      start += expected + 4;
      timeoutCount_.store(0);
    }
    if (receiveError || StopRequested()) break;
    if (start > 0) {
      std::memmove(buffer, buffer + start, filled - start);
      filled -= start;
      start = 0;
    }
    // Once part of a length word is here the rest must come within the
    // socket's own time-out, as a read of the whole word would wait.
    const bool partialWord = filled > 0 && filled < 4;
    const int ready =
        socket_.WaitReadable(partialWord ? kSocketTimeoutMs / 1000 : kReadableWaitSeconds);
    if (StopRequested()) break;
    if (ready > 0) {
      int count = socket_.RecvSome(buffer + filled, static_cast<int>(kReceiveBufferSize - filled));
      if (count <= 0) {
        receiveError = true;
        break;
      }
      DebugTrace("收到包长度is %d", count);
      filled += static_cast<size_t>(count);
    } else if (ready == 0 && partialWord) {
      receiveError = true;
      break;
    } else if (ready == 0) {
      DebugTrace("等待服务器数据");
      if (timeoutCount_.fetch_add(1) + 1 > kMaxReceiveTimeouts) {
        state.store(kStateConnectionLost);
        break;
      }
    } else {
      DebugTrace("nRes ==-1");
      state.store(kStateConnectionLost);
      break;
    }
  }
  if (receiveError && !StopRequested()) {
    if (state.load() == kStatePlaying) {
      state.store(kStateConnectionLost);
    } else {
      SetStatus(::tolvik::GetStatusText(StatusText::kOffline));
    }
    DebugTrace("*********Receive Data error!");
  }
  DebugTrace("receive thread has exit");
}

void DeviceSession::ApplyLoginResult(const TlvRecord& record) {
  uint8_t area[kLoginResponseArea];
  CopyRecordPayload(record, area, sizeof area);
  uint16_t result = ReadLittleEndian16(area);
  if (result == kLoginAccepted) return;
  if (result == kLoginBadUser) {
    state.store(kStateBadUser);
    RequestStop();
    SetStatus(::tolvik::GetStatusText(StatusText::kInvalidUser));
  } else {
    state.store(kStateLoginFailed);
    RequestStop();
    SetStatus(::tolvik::GetStatusText(StatusText::kLoginFailed));
  }
}

namespace {

// The records that belong to the stream: the first of them in a packet
// starts the demultiplexer.
bool StartsDemux(uint16_t type) {
  switch (type) {
    case TLV_PREAMBLE:
    case TLV_DEVICE_IDENTITY:
    case TLV_FRAME_HEADER:
    case TLV_FRAME_DATA_100:
    case TLV_FRAME_DATA_102:
    case TLV_STREAM_FORMAT:
      return true;
    default:
      return false;
  }
}

}  // namespace

void DeviceSession::PutPacketToQueueOwspEx(const uint8_t* packet, int length) {
  TlvWalker walker(packet, length > 0 ? static_cast<size_t>(length) : 0);
  // Before the first stream record only login results act, and the walk
  // ends early where the device's framing says so: at 4 bytes or fewer
  // left, or at fewer left than the record just passed was long. From the
  // first stream record on, the same walk demultiplexes every record (the
  // login results before it have already been applied).
  int64_t left = length >= static_cast<int>(kPacketHeaderSize) ? length - 8 : 0;
  TlvRecord record;
  while (left > 4 && walker.Next(&record)) {
    DebugTrace("nLenLeft is %lld", static_cast<long long>(left));
    if (StartsDemux(record.type)) {
      DebugTrace("OwspdataDumux in");
      if (BeginDemux(length)) {
        uint32_t timeStamp = 0;
        do {
          DemuxRecord(record, &timeStamp);
        } while (walker.Next(&record));
      }
      DebugTrace("OwspdataDumux out");
      return;
    }
    if (record.type == TLV_LOGIN_RESPONSE) ApplyLoginResult(record);
    left -= static_cast<int64_t>(kTlvHeaderSize) + record.length;
    if (left < record.length) left = 0;
  }
}

void DeviceSession::ApplyStreamFormat(const TlvRecord& record) {
  uint8_t area[kStreamFormatArea];
  CopyRecordPayload(record, area, sizeof area);
  SystemPacket& sp = systemPacket_;
  sp.streamMode = static_cast<int8_t>(area[2]);
  sp.bitRateReceived = ReadLittleEndian32(area + 8);
  sp.frameRate = static_cast<int8_t>(area[16]);
  sp.extraByte = static_cast<int8_t>(area[17]);
  sp.width = static_cast<uint16_t>(ReadLittleEndian16(area + 12) & ~0xF);
  sp.height = static_cast<uint16_t>(ReadLittleEndian16(area + 14) & ~0xF);
  sp.bitRate = sp.bitRateReceived < 1000 ? sp.bitRateReceived * 1000 : sp.bitRateReceived;
  sink_.PushDescription(sp);
}

void DeviceSession::AppendFrame(const TlvRecord& record, uint32_t timeStamp, bool dropsBacklog) {
  // A record that runs past the packet contributes only the bytes inside it,
  // and counts as a loss: its picture, and those that refer to it, lack data.
  int32_t length = static_cast<int32_t>(record.available);
  const int32_t lost = record.available < record.length ? 1 : 0;
  sink_.PushPacket(StreamPacket{record.payload, length, timeStamp, dropsBacklog, lost});
  mediaBytes_ += length;
  mediaRecords_ += 1;
}

bool DeviceSession::BeginDemux(int length) {
  if (length > kMaxDemuxPacket || !deviceValid_.load()) return false;
  if (mediaRecords_ == 2 * static_cast<int32_t>(systemPacket_.frameRate)) {
    int32_t rate = static_cast<int32_t>(mediaBytes_ * 8 / 2048);
    bitRate_.store(rate);
    mediaBytes_ = 0;
    mediaRecords_ = 0;
    DebugTrace("%d", rate);
  }
  DebugTrace("total len  is %d", length);
  return true;
}

void DeviceSession::DemuxRecord(const TlvRecord& record, uint32_t* timeStamp) {
  DebugTrace("tlv type:%d, length is %u", record.type, static_cast<unsigned>(record.length));
  switch (record.type) {
    case TLV_LOGIN_RESPONSE:
      ApplyLoginResult(record);
      break;
    case TLV_STREAM_FORMAT:
      if (state.load() != kStateUnsupportedDevice) state.store(kStatePlaying);
      ApplyStreamFormat(record);
      break;
    case TLV_FRAME_HEADER: {
      uint8_t area[kFrameHeaderArea];
      CopyRecordPayload(record, area, sizeof area);
      *timeStamp = ReadLittleEndian32(area + 8);
      break;
    }
    case TLV_FRAME_DATA_100:
      if (state.load() != kStateUnsupportedDevice) state.store(kStatePlaying);
      AppendFrame(record, *timeStamp, true);
      break;
    case TLV_FRAME_DATA_102:
      if (state.load() != kStateUnsupportedDevice) state.store(kStatePlaying);
      AppendFrame(record, *timeStamp, false);
      break;
    case TLV_DEVICE_IDENTITY: {
      uint8_t area[kDeviceIdentityArea];
      CopyRecordPayload(record, area, sizeof area);
      std::string identity(reinterpret_cast<const char*>(area),
                           strnlen(reinterpret_cast<const char*>(area), kDeviceIdentityLength));
      if (identity != kDeviceIdentityText) {
        deviceValid_.store(false);
        state.store(kStateUnsupportedDevice);
      }
      break;
    }
    default:
      break;
  }
}

void DeviceSession::OwspdataDumux(const uint8_t* packet, int length) {
  if (!BeginDemux(length)) return;
  uint32_t timeStamp = 0;
  TlvWalker walker(packet, length > 0 ? static_cast<size_t>(length) : 0);
  TlvRecord record;
  while (walker.Next(&record)) DemuxRecord(record, &timeStamp);
}

}  // namespace tolvik
