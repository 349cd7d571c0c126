/*
 * Tests how the login dialog's server field maps to a record's kind, server and address and back
 * again, and which RTSP addresses get a sub-stream suggestion.
 */
#include <gtest/gtest.h>

#include "shell/session_settings.h"

namespace tolvik {
namespace {

TEST(LoginKindTest, ServerFieldNamesTheKindAndComesBackTheSame) {
  struct Case {
    std::u16string field, kind, server, address;
  } cases[] = {
      {u"192.168.1.9", u"", u"192.168.1.9", u""},
      {u"RTSP://cam/ch1", kLoginKindRtsp, u"RTSP://cam/ch1", u"RTSP://cam/ch1"},
      {u"onvif://cam.local/", kLoginKindOnvif, u"cam.local", u""},
      {u"onvif", u"", u"onvif", u""},
  };
  for (const Case& c : cases) {
    ServerRecord record;
    record.server = c.field;
    // A stale address shows that parsing always overwrites or clears it.
    record.address = u"left over";
    TakeKindFromServerField(&record);
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.server, c.server);
    EXPECT_EQ(record.address, c.address);
    ServerRecord again;
    again.server = ServerFieldText(record);
    TakeKindFromServerField(&again);
    EXPECT_EQ(again.kind, record.kind);
    EXPECT_EQ(again.server, record.server);
  }
}

TEST(LoginKindTest, SubStreamAddressOfferedForChannelAddresses) {
  struct Case {
    std::u16string address, sub;
  } cases[] = {
      {u"rtsp://cam:554/ch1", u"rtsp://cam:554/ch1/sub"},
      {u"rtsp://u:p@10.0.0.2/live/ch12", u"rtsp://u:p@10.0.0.2/live/ch12/sub"},
      {u"rtsp://cam/ch1/sub", u""},
      {u"rtsp://cam/ch", u""},
      {u"rtsp://cam/ch1?a=1", u""},
      {u"rtsp://cam/stream1", u""},
      {u"rtsp://ch1", u""},
      {u"ch1", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(SuggestedSubAddress(c.address), c.sub);
}

}  // namespace
}  // namespace tolvik
