#include "tools/device/rtp_impairment.h"

namespace tolvik::device {

RtpDecision RtpImpairment::Next() {
  // Uniform values in [0, 1) from the generator's raw output, the same on
  // every standard library (the distributions of <random> are not).
  auto uniform = [this] { return static_cast<double>(random_()) / 4294967296.0; };
  const double loss = uniform();
  const double reorder = uniform();
  const double reorder_delay = uniform();
  const double jitter = uniform();
  RtpDecision decision;
  if (loss * 100.0 < settings_.loss_percent) {
    decision.fate = RtpFate::kDrop;
  } else if (settings_.reorder_ms > 0 && reorder < 0.1) {
    decision.fate = RtpFate::kReorder;
    decision.delay_ms = 1 + static_cast<int>(reorder_delay * settings_.reorder_ms);
  } else if (settings_.jitter_ms > 0) {
    decision.fate = RtpFate::kDelay;
    decision.delay_ms = static_cast<int>(jitter * (settings_.jitter_ms + 1));
  }
  return decision;
}

}  // namespace tolvik::device
