// A stream sink for fuzz targets: reads every byte it is pushed (so that the
// address sanitizer sees any read past a packet) and checks what the session
// promises about frames.
#pragma once

#include <cstdint>

#include "protocol/stream_sink.h"

namespace tolvik {

class FuzzStreamSink : public StreamSink {
 public:
  void PushDescription(const SystemPacket& packet) override { packet_ = packet; }
  bool PushPacket(const StreamPacket& packet) override {
    if (packet.length < 0 || (packet.length > 0 && packet.data == nullptr)) __builtin_trap();
    uint32_t sum = 0;
    for (int32_t i = 0; i < packet.length; ++i) sum += packet.data[i];
    checksum_ += sum;
    ++count_;
    return true;
  }
  void PushEnd() override { count_ = 0; }

 private:
  int count_ = 0;
  uint32_t checksum_ = 0;
  SystemPacket packet_{};
};

}  // namespace tolvik
