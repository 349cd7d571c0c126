// The receive loop's silence rule, driven by a scripted socket so that long
// pauses cost no real time: each wait for readability "passes" its whole
// time-out while the device is silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "protocol/device_session.h"
#include "protocol/test_packets.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

struct Step {
  int silenceSeconds;  // how long the device says nothing before `bytes`
  Bytes bytes;
};

// A socket whose device follows `steps`, then asks the session to stop, so
// that the loop ends without touching the state.
class ScriptedSocket : public TcpSocket {
 public:
  ScriptedSocket(std::deque<Step> steps, DeviceSession** owner)
      : steps_(std::move(steps)), owner_(owner) {}

  int WaitReadable(int seconds) override {
    if (!pending_.empty()) return 1;
    if (steps_.empty()) {
      (*owner_)->RequestStop();
      return 0;
    }
    Step& next = steps_.front();
    if (next.silenceSeconds >= seconds) {
      next.silenceSeconds -= seconds;
      ++silentWaits;
      return 0;
    }
    pending_ = std::move(next.bytes);
    steps_.pop_front();
    return 1;
  }
  int RecvExact(uint8_t* buffer, int length) override {
    if (static_cast<int>(pending_.size()) < length) return 0;
    return Take(buffer, length);
  }
  int RecvSome(uint8_t* buffer, int length) override {
    return Take(buffer, std::min(length, static_cast<int>(pending_.size())));
  }

  int silentWaits = 0;

 private:
  int Take(uint8_t* buffer, int length) {
    std::memcpy(buffer, pending_.data(), static_cast<size_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + length);
    return length;
  }

  std::deque<Step> steps_;
  Bytes pending_;
  DeviceSession** owner_;
};

Bytes MediaPacket(uint32_t stamp) {
  return Packet({FrameHeader(stamp), Frame(102, 50, static_cast<uint8_t>(stamp))});
}

struct SilenceCase {
  const char* name;
  std::vector<int> pausesBeforePackets;  // seconds of silence before each packet
  size_t delivered;
  int32_t finalState;
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.name; }

class ReceiveLoopSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(ReceiveLoopSilenceTest, OnlyThreeSilentWaitsInARowDropTheConnection) {
  SetEnglishTexts();
  const SilenceCase& c = GetParam();
  std::deque<Step> steps;
  uint32_t stamp = 0;
  for (int pause : c.pausesBeforePackets) steps.push_back({pause, MediaPacket(stamp += 40)});

  DeviceSession* session = nullptr;
  auto sinkOwner = std::make_unique<RecordingSink>();
  RecordingSink* sink = sinkOwner.get();
  auto socket = std::make_unique<ScriptedSocket>(std::move(steps), &session);
  DeviceSession owned(*sinkOwner, std::move(socket));
  session = &owned;
  owned.state.store(kStateConnecting);

  owned.ReceiveLoop();

  EXPECT_EQ(sink->Snapshot().size(), c.delivered);
  EXPECT_EQ(owned.state.load(), c.finalState);
}

// A wait lasts 8 s: a 9 s pause costs one silent wait, a 25 s pause three.
INSTANTIATE_TEST_SUITE_P(
    Pauses, ReceiveLoopSilenceTest,
    ::testing::Values(
        SilenceCase{"NineSecondPausesBetweenPacketsNeverAddUp", {0, 9, 9, 9, 9}, 5, kStatePlaying},
        SilenceCase{"SixteenSecondPausesStayConnected", {0, 16, 16, 16}, 4, kStatePlaying},
        SilenceCase{"TwentyFiveSecondsOfSilenceDrop", {0, 25, 0}, 1, kStateConnectionLost}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

// Bytes that arrive together are taken in one read; every whole packet in
// them is handed on in order, and nothing after a refused login is.
TEST(ReceiveLoopBatchTest, PacketsArrivingTogetherAreHandedOnInOrderUntilALoginIsRefused) {
  SetEnglishTexts();
  struct Case {
    const char* name;
    std::vector<Bytes> packets;  // sent back to back in one piece
    std::vector<uint32_t> stamps;
    int32_t finalState;
  };
  const Bytes refused = Packet({LoginResponse(2)});
  const std::vector<Case> cases = {
      {"three media packets", {MediaPacket(40), MediaPacket(80), MediaPacket(120)},
       {40, 80, 120}, kStatePlaying},
      {"refused login between media", {MediaPacket(40), refused, MediaPacket(80)}, {40},
       kStateBadUser},
  };
  for (const Case& c : cases) {
    Bytes together;
    for (const Bytes& packet : c.packets) together.insert(together.end(), packet.begin(), packet.end());
    DeviceSession* session = nullptr;
    auto sinkOwner = std::make_unique<RecordingSink>();
    RecordingSink* sink = sinkOwner.get();
    auto socket = std::make_unique<ScriptedSocket>(std::deque<Step>{{0, together}}, &session);
    DeviceSession owned(*sinkOwner, std::move(socket));
    session = &owned;
    owned.state.store(kStateConnecting);

    owned.ReceiveLoop();

    std::vector<uint32_t> stamps;
    for (const auto& frame : sink->Snapshot()) stamps.push_back(frame.timeStamp);
    EXPECT_EQ(stamps, c.stamps) << c.name;
    EXPECT_EQ(owned.state.load(), c.finalState) << c.name;
  }
}

}  // namespace
}  // namespace tolvik
