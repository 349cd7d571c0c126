/*
 * Tests for ParseDeviceOptions, which turns command-line words into a DeviceOptions and reports a
 * refusal through a false return and an error text. The first test pins the values an empty
 * command line leaves. The second feeds options in both the "--name value" and "--name=value"
 * forms and reads back each parsed field. The third feeds lines that must each be refused.
 */
#include "tools/device/device_options.h"

#include <gtest/gtest.h>

namespace tolvik::device {
namespace {

TEST(DeviceOptions, DefaultsMatchTheDocumentedOnes) {
  DeviceOptions o;
  std::string error;
  // An empty argument list must succeed and leave every field at its default.
  ASSERT_TRUE(ParseDeviceOptions({}, &o, &error));
  EXPECT_EQ(o.listen, "127.0.0.1");
  EXPECT_EQ(o.port, 34598);
  EXPECT_EQ(o.user, "admin");
  EXPECT_EQ(o.password, "admin");
  // login_result is an optional, so this checks that no result is forced by default.
  EXPECT_FALSE(o.login_result);
  EXPECT_EQ(o.identity, "9F2C4A7E1B3D5068");
  EXPECT_EQ(o.width, 352);
  EXPECT_EQ(o.height, 288);
  EXPECT_EQ(o.fps, 25);
  EXPECT_EQ(o.bframes, 0);
  EXPECT_EQ(o.mode, 1);
  EXPECT_EQ(o.channels, 16);
  EXPECT_EQ(o.record, "");
  // The default close_after is only checked to be negative, not checked for one exact value.
  EXPECT_LT(o.close_after, 0);
  // Zero here means no bad length word is sent.
  EXPECT_FALSE(o.bad_length);
}

// Options that take a value accept both forms, and "--password=" gives an empty password, while
// "--listen" and "--record" refuse an empty value in the next test.
TEST(DeviceOptions, ParsesValuesInBothForms) {
  DeviceOptions o;
  std::string error;
  // The words after "--mode" and the other options are read as values even when they start with
  // "-", which is why "--mode" "-1" gives -1.
  ASSERT_TRUE(ParseDeviceOptions({"--port",
                                  "0",
                                  "--listen=::1",
                                  "--user",
                                  "bob",
                                  "--password=",
                                  "--login-result",
                                  "7",
                                  "--size",
                                  "640x480",
                                  "--fps=30",
                                  "--bframes",
                                  "2",
                                  "--bitrate",
                                  "8M",
                                  "--close-after",
                                  "1.5",
                                  "--stall-after=0.25",
                                  "--fragment",
                                  "1",
                                  "--fragment-delay",
                                  "10",
                                  "--bad-length",
                                  "--corrupt",
                                  "--oversize",
                                  "--identity",
                                  "FOREIGN",
                                  "--mode",
                                  "-1",
                                  "-v"},
                                 &o, &error))
      << error;
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.listen, "::1");
  EXPECT_EQ(o.user, "bob");
  EXPECT_EQ(o.password, "");
  EXPECT_EQ(o.login_result, 7);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.fps, 30);
  EXPECT_EQ(o.bframes, 2);
  // Bitrate suffixes scale by powers of ten: "8M" gives 8000000, and "384k" below gives 384000.
  EXPECT_EQ(o.bitrate, 8000000);
  EXPECT_DOUBLE_EQ(o.close_after, 1.5);
  EXPECT_DOUBLE_EQ(o.stall_after, 0.25);
  EXPECT_EQ(o.fragment, 1u);
  EXPECT_EQ(o.fragment_delay_ms, 10);
  // "--bad-length" with no value gives 0x80000000, while "--bad-length=262141" below sets that
  // exact word.
  EXPECT_EQ(o.bad_length, 0x80000000u);
  EXPECT_TRUE(o.corrupt);
  EXPECT_TRUE(o.oversize);
  EXPECT_EQ(o.identity, "FOREIGN");
  EXPECT_EQ(o.mode, -1);
  EXPECT_TRUE(o.verbose);

  DeviceOptions b;
  ASSERT_TRUE(
      ParseDeviceOptions({"--bad-length=262141", "--bitrate=384k", "--identity-length", "8",
                          "--channels", "4", "--record=/tmp/r", "--noise", "6", "--loop", "4",
                          "--rtp-loss", "2.5", "--rtp-reorder=20", "--rtp-jitter", "30",
                          "--rtp-seed", "4294967295"},
                         &b, &error));
  EXPECT_DOUBLE_EQ(b.rtp_loss, 2.5);
  EXPECT_EQ(b.rtp_reorder, 20);
  EXPECT_EQ(b.rtp_jitter, 30);
  // 4294967295 is the largest 32-bit value; the next test refuses 4294967296.
  EXPECT_EQ(b.rtp_seed, 4294967295u);
  EXPECT_EQ(b.channels, 4);
  EXPECT_EQ(b.loop, 4);
  EXPECT_EQ(b.noise, 6);
  EXPECT_EQ(b.record, "/tmp/r");
  EXPECT_EQ(b.identity_length, 8u);
  EXPECT_EQ(b.bad_length, 262141u);
  EXPECT_EQ(b.bitrate, 384000);
}

// Each case must both return false and leave a non-empty error. Streaming args[0] into the message
// names the failing case. Values on one side of each limit are accepted in the tests above: for
// example, channels 4 and 16 pass while 0 and 17 fail, and bframes 2 passes while -1 and 5 fail.
TEST(DeviceOptions, RejectsBadCommandLines) {
  // Other refusals shown here include an unknown option, a missing value, trailing text after a
  // number ("12x"), a size with no "x", a value given to a flag ("--verbose=1") and a stray word
  // that is not an option ("extra").
  const std::vector<std::vector<std::string>> cases = {
      {"--nonsense"},          {"--port"},
      {"--port", "65536"},     {"--port", "12x"},
      {"--size", "351x288"},   {"--size", "352"},
      {"--fps", "0"},          {"--bitrate", "lots"},
      {"--bframes", "5"},      {"--bframes", "-1"},
      {"--close-after", "-1"}, {"--stall-after", "nan"},
      {"--fragment", "0"},     {"--bad-length=-4"},
      {"--verbose=1"},         {"--login-result", "70000"},
      {"--listen", ""},        {"extra"},
      {"--channels", "0"},     {"--channels", "17"},
      {"--record", ""},        {"--noise", "65"},
      {"--loop", "-1"},        {"--rtp-loss", "101"},
      {"--rtp-jitter", "-5"},  {"--rtp-seed", "4294967296"},
  };
  for (const auto& args : cases) {
    DeviceOptions o;
    std::string error;
    EXPECT_FALSE(ParseDeviceOptions(args, &o, &error)) << args[0];
    EXPECT_NE(error, "") << args[0];
  }
}

}  // namespace
}  // namespace tolvik::device
