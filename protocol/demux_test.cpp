#include <gtest/gtest.h>

#include "protocol/device_session.h"
#include "protocol/test_packets.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

class DemuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnglishTexts();
    session.reset();
    sink = std::make_unique<RecordingSink>();
    session = std::make_unique<DeviceSession>(*sink);
    session->state.store(kStateConnecting);
  }
  void Feed(const Bytes& packet) {
    session->PutPacketToQueueOwspEx(packet.data(), static_cast<int>(packet.size()));
  }
  std::unique_ptr<RecordingSink> sink;
  std::unique_ptr<DeviceSession> session;
};

TEST_F(DemuxTest, FramesCarryTheStampOfTheLastFrameHeaderOfTheirPacket) {
  Feed(Packet({FrameHeader(400), Frame(100, 10, 1), FrameHeader(440), Frame(102, 5, 2),
               StreamFormat(1, 512, 352, 288, 25), Frame(102, 3, 3)}));
  Feed(Packet({Frame(102, 4, 4)}));
  auto frames = sink->Snapshot();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].timeStamp, 400u);
  EXPECT_EQ(frames[0].data, Bytes(10, 1));
  EXPECT_EQ(frames[1].timeStamp, 440u);
  EXPECT_EQ(frames[2].timeStamp, 440u) << "a stream format keeps the stamp";
  EXPECT_EQ(frames[3].timeStamp, 0u) << "every packet starts at stamp 0";
  EXPECT_EQ(session->state.load(), kStatePlaying);
}

TEST_F(DemuxTest, StreamFormatFillsTheDescription) {
  Feed(Packet({StreamFormat(2, 512, 357, 290, 25, 7)}));
  SystemPacket sp = session->GetSystemPacket();
  EXPECT_EQ(sp.streamMode, 2);
  EXPECT_EQ(sp.bitRateReceived, 512u);
  EXPECT_EQ(sp.bitRate, 512000u);
  EXPECT_EQ(sp.width, 352);
  EXPECT_EQ(sp.height, 288);
  EXPECT_EQ(sp.frameRate, 25);
  EXPECT_EQ(sp.extraByte, 7);
  EXPECT_EQ(sink->systemPacket, sp);
  EXPECT_EQ(sink->systemPackets.load(), 1);
  Feed(Packet({StreamFormat(1, 2000000, 704, 576, 30)}));
  EXPECT_EQ(session->GetSystemPacket().bitRate, 2000000u) << "1000 and above is bits per second";
}

// The pipeline drops a long backlog before a type-100 frame (its test has
// the rule); the session says which frames may drop it.
TEST_F(DemuxTest, OnlyTypeHundredFramesMayDropTheBacklog) {
  Feed(Packet({Frame(102, 8, 1), Frame(100, 8, 2), Frame(102, 8, 3)}));
  auto frames = sink->Snapshot();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_FALSE(frames[0].dropsBacklog);
  EXPECT_TRUE(frames[1].dropsBacklog);
  EXPECT_FALSE(frames[2].dropsBacklog);
}

// One walk over each packet: login results before the first stream record
// act there, the stream records from it on are demultiplexed, and the walk
// before that record ends where the device's framing ends it.
TEST_F(DemuxTest, EachPacketIsWalkedOnceWithTheResultsOfBothStages) {
  struct Case {
    const char* name;
    Bytes packet;
    std::vector<uint32_t> stamps;  // of the frames pushed
    int32_t state;
  };
  const std::vector<Case> cases = {
      {"stream records only", Packet({FrameHeader(40), Frame(102, 4), Frame(100, 4)}), {40, 40},
       kStatePlaying},
      {"accepted login first", Packet({LoginResponse(1), FrameHeader(80), Frame(102, 4)}), {80},
       kStatePlaying},
      {"refused login first: the packet is still walked to its end",
       Packet({LoginResponse(2), FrameHeader(80), Frame(102, 4)}), {80}, kStatePlaying},
      {"login after the first stream record", Packet({Frame(102, 4), LoginResponse(5)}), {0},
       kStateLoginFailed},
      {"unknown records are passed over", Packet({Record(65, Bytes(6, 0)), Frame(102, 20)}), {0},
       kStatePlaying},
      {"fewer bytes left than the record before: nothing demultiplexed",
       Packet({Record(65, Bytes(100, 0)), Frame(102, 4)}), {}, kStateConnecting},
      {"a login response alone", Packet({LoginResponse(2)}), {}, kStateBadUser},
      {"four bytes left: no record", Packet({Record(65, Bytes(0, 0)), Record(102, Bytes(0, 0))}),
       {}, kStateConnecting},
  };
  for (const Case& c : cases) {
    SetUp();
    Feed(c.packet);
    std::vector<uint32_t> stamps;
    for (const auto& frame : sink->Snapshot()) stamps.push_back(frame.timeStamp);
    EXPECT_EQ(stamps, c.stamps) << c.name;
    EXPECT_EQ(session->state.load(), c.state) << c.name;
  }
}

TEST_F(DemuxTest, LoginResultsSetStateStatusAndStop) {
  struct Case {
    uint16_t result;
    int32_t state;
    const char* status;
  } cases[] = {{1, kStateConnecting, ""},
               {2, kStateBadUser, "Invalid user"},
               {5, kStateLoginFailed, "Login failed..."},
               {0, kStateLoginFailed, "Login failed..."}};
  for (const Case& c : cases) {
    SetUp();
    Feed(Packet({LoginResponse(c.result)}));
    EXPECT_EQ(session->state.load(), c.state) << c.result;
    EXPECT_EQ(session->StopRequested(), c.result != 1) << c.result;
  }
}

TEST_F(DemuxTest, LoginResponseBeforeAStreamRecordIsApplied) {
  Feed(Packet({LoginResponse(2), Record(TLV_PREAMBLE, Bytes{4, 0, 1, 0})}));
  EXPECT_EQ(session->state.load(), kStateBadUser);
  // A login response behind an unknown record is still seen.
  SetUp();
  Feed(Packet({Record(65, Bytes(6, 0)), LoginResponse(7)}));
  EXPECT_EQ(session->state.load(), kStateLoginFailed);
}

TEST_F(DemuxTest, ForeignIdentityStopsPlayingStateAndDropsLaterPackets) {
  struct Case {
    std::string text;
    size_t size;
    bool valid;
  } cases[] = {{kDeviceIdentityText, 16, true},
               {kDeviceIdentityText, 72, true},
               {"0000000000000000", 16, false},
               {"9F2C4A7E1B3D50", 14, false},  // shorter than 16 bytes
               {"9F2C4A7E", 16, false}};       // NUL inside
  for (const Case& c : cases) {
    SetUp();
    Feed(Packet({Identity(c.text, c.size), StreamFormat(1, 512, 352, 288, 25), Frame(100, 4)}));
    EXPECT_EQ(session->DeviceValid(), c.valid) << c.text;
    EXPECT_EQ(session->state.load(), c.valid ? kStatePlaying : kStateUnsupportedDevice) << c.text;
    // The packet in which the check failed is walked to its end.
    EXPECT_EQ(sink->inserted.load(), 1);
    Feed(Packet({Frame(102, 4)}));
    EXPECT_EQ(sink->inserted.load(), c.valid ? 2 : 1) << c.text;
  }
}

TEST_F(DemuxTest, BadRecordsAndOversizedPacketsTouchNothingOutsideThePacket) {
  // Records whose lengths run past the packet: the frame gets only the bytes
  // inside, and counts as lost (its picture lacks data); a whole one does not.
  Bytes packet = Packet({FrameHeader(9), Frame(102, 4, 1), Record(102, Bytes(5, 0x77), 60000)});
  Feed(packet);
  auto frames = sink->Snapshot();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].lost, 0);
  EXPECT_EQ(frames[1].data, Bytes(5, 0x77));
  EXPECT_EQ(frames[1].lost, 1);
  // Identity, frame header and stream format records longer than their areas.
  Feed(
      Packet({Record(70, Bytes(300, 'A')), Record(99, Bytes(100, 1)), Record(199, Bytes(500, 0))}));
  EXPECT_EQ(session->state.load(), kStateUnsupportedDevice);
  // A packet over 65536 bytes is dropped whole.
  SetUp();
  Feed(Packet({Frame(102, 65536)}));
  EXPECT_EQ(sink->inserted.load(), 0);
  Feed(Packet({Frame(102, 65520)}));
  EXPECT_EQ(sink->inserted.load(), 1);
  // Truncated headers and tiny lengths.
  for (int length : {0, 3, 8, 9, 11}) {
    Bytes tiny = Packet({Record(100, Bytes(4, 1))});
    session->PutPacketToQueueOwspEx(tiny.data(), length);
    session->OwspdataDumux(tiny.data(), length);
  }
  EXPECT_EQ(sink->inserted.load(), 1);
}

TEST_F(DemuxTest, BitRateIsRefreshedEveryTwiceFrameRateRecords) {
  Feed(Packet({StreamFormat(1, 512, 352, 288, 2)}));
  for (int i = 0; i < 4; ++i) Feed(Packet({Frame(102, 1024)}));
  EXPECT_EQ(session->GetBitRate(), 0);
  Feed(Packet({Frame(102, 1024)}));  // sees 4 records of 4096 bytes first
  EXPECT_EQ(session->GetBitRate(), 4096 * 8 / 2048);
}

}  // namespace
}  // namespace tolvik
