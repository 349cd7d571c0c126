/*
 * Tests that run RtpImpairment over thousands of packets and compare the fates by index. Fates
 * builds a new impairment on each call, so the same settings replay the same pattern from the
 * seed.
 */
#include "tools/device/rtp_impairment.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvik::device {
namespace {

std::vector<RtpDecision> Fates(const RtpImpairmentSettings& settings, int packets) {
  RtpImpairment impairment(settings);
  std::vector<RtpDecision> out;
  for (int i = 0; i < packets; ++i) out.push_back(impairment.Next());
  return out;
}

std::vector<int> Dropped(const std::vector<RtpDecision>& fates) {
  std::vector<int> out;
  for (size_t i = 0; i < fates.size(); ++i)
    if (fates[i].fate == RtpFate::kDrop) out.push_back(static_cast<int>(i));
  return out;
}

TEST(RtpImpairmentTest, TheSameSeedDropsTheSamePacketsAndAnotherSeedOthers) {
  RtpImpairmentSettings settings;
  settings.loss_percent = 5;
  settings.seed = 42;
  const auto first = Dropped(Fates(settings, 10000));
  EXPECT_EQ(first, Dropped(Fates(settings, 10000)));
  // 5 percent of 10000 packets is 500 drops, allowed to vary by 100.
  EXPECT_NEAR(static_cast<double>(first.size()), 500, 100);
  settings.seed = 43;
  EXPECT_NE(first, Dropped(Fates(settings, 10000)));
  // Adding reorder and jitter leaves the drops where they were.
  settings.seed = 42;
  settings.reorder_ms = 20;
  settings.jitter_ms = 30;
  // The drops stay put because Next draws four values per packet whichever options are set.
  EXPECT_EQ(first, Dropped(Fates(settings, 10000)));
}

TEST(RtpImpairmentTest, DelaysStayWithinTheirBounds) {
  RtpImpairmentSettings settings;
  settings.reorder_ms = 20;
  settings.jitter_ms = 30;
  int reordered = 0;
  // With loss at 0 nothing is dropped, and with jitter set every packet that is not reordered is
  // delayed, so none pass.
  for (const RtpDecision& d : Fates(settings, 5000)) {
    ASSERT_NE(d.fate, RtpFate::kDrop);
    ASSERT_NE(d.fate, RtpFate::kPass);
    if (d.fate == RtpFate::kReorder) {
      ++reordered;
      EXPECT_GE(d.delay_ms, 1);
      EXPECT_LE(d.delay_ms, 20);
    } else {
      EXPECT_GE(d.delay_ms, 0);
      EXPECT_LE(d.delay_ms, 30);
    }
  }
  // A reorder is chosen when its draw is below 0.1, which is about 500 of 5000 packets.
  EXPECT_NEAR(reordered, 500, 100);
  EXPECT_FALSE(RtpImpairmentSettings{}.active());
  for (const RtpDecision& d : Fates(RtpImpairmentSettings{}, 100)) EXPECT_EQ(d.fate, RtpFate::kPass);
}

}  // namespace
}  // namespace tolvik::device
