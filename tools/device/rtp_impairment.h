// A lossy network for tests: decides, packet by packet and from a seeded
// random pattern, whether an RTP packet is dropped, held back so that later
// ones overtake it (reorder), or delayed in order (jitter). The same seed
// and settings give the same decisions for the same packets.
#pragma once

#include <cstdint>
#include <random>

namespace tolvik::device {

struct RtpImpairmentSettings {
  double loss_percent = 0;  // chance of a packet being dropped, 0-100
  int reorder_ms = 0;       // a packet in ten is held back 1..reorder_ms
  int jitter_ms = 0;        // every packet is delayed 0..jitter_ms, order kept
  uint32_t seed = 1;
  bool active() const { return loss_percent > 0 || reorder_ms > 0 || jitter_ms > 0; }
};

enum class RtpFate { kPass, kDrop, kReorder, kDelay };

struct RtpDecision {
  RtpFate fate = RtpFate::kPass;
  int delay_ms = 0;  // for kReorder and kDelay
};

class RtpImpairment {
 public:
  explicit RtpImpairment(const RtpImpairmentSettings& settings)
      : settings_(settings), random_(settings.seed) {}
  // The fate of the next packet. Every packet draws the same number of
  // random values, so one option does not shift the pattern of another.
  RtpDecision Next();

 private:
  RtpImpairmentSettings settings_;
  std::mt19937 random_;
};

}  // namespace tolvik::device
