// A frame sink for fuzz targets: reads every byte it is handed (so that the
// address sanitizer sees any read past a packet) and checks what the session
// promises about frames.
#pragma once

#include <cstdint>

#include "protocol/frame_sink.h"

namespace tolvik {

class FuzzFrameSink : public FrameSink {
 public:
  int InserMsg(const uint8_t* data, int32_t length, uint32_t) override {
    if (length < 0 || (length > 0 && data == nullptr)) __builtin_trap();
    uint32_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += data[i];
    checksum_ += sum;
    ++count_;
    return 1;
  }
  void WakeVideoThread() override {}
  int GetFrameCount() override { return count_; }
  void Flush() override { count_ = 0; }
  void Reset() override { count_ = 0; }
  void SetSystemPacket(const SystemPacket& packet) override { packet_ = packet; }
  void ApplySystemPacket() override {}
  int GetBufferPercent() override { return 100; }
  void ResetClock() override {}
  int32_t GetPlayPosition() override { return 0; }

 private:
  int count_ = 0;
  uint32_t checksum_ = 0;
  SystemPacket packet_{};
};

}  // namespace tolvik
