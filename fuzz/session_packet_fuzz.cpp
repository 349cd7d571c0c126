// Feeds one received packet (the whole packet, length word included) to a
// device session's pre-dispatcher and, on a second session, straight to its
// demultiplexer. The packet lies in a buffer of exactly its size so that any
// read past its end is caught. The sessions never touch a network: their
// socket is never connected.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fake_stream_sink.h"
#include "fuzz/no_yield.h"
#include "protocol/device_session.h"

namespace {

void Check(const tolvik::DeviceSession& session) {
  int32_t state = session.GetState();
  if (state != 0 && state != tolvik::kStatePlaying && state != tolvik::kStateBadUser &&
      state != tolvik::kStateLoginFailed && state != tolvik::kStateUnsupportedDevice) {
    __builtin_trap();
  }
  if (state == tolvik::kStateUnsupportedDevice && session.DeviceValid()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  int length = static_cast<int>(size);
  std::unique_ptr<uint8_t[]> packet(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(packet.get(), data, size);

  tolvik::FuzzStreamSink dispatchedSink;
  tolvik::DeviceSession dispatched(dispatchedSink);
  dispatched.PutPacketToQueueOwspEx(packet.get(), length);
  Check(dispatched);

  tolvik::FuzzStreamSink demuxedSink;
  tolvik::DeviceSession demuxed(demuxedSink);
  demuxed.OwspdataDumux(packet.get(), length);
  Check(demuxed);
  return 0;
}
