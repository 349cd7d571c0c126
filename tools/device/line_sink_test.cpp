#include "tools/device/line_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace tolvik::device {
namespace {

// A reader that does not keep up (nobody reads the pipe while the lines come)
// must not hold up the callers, and every line still arrives, in order.
TEST(StdoutLineSink, ACallerNeverWaitsForTheReader) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* out = fdopen(fds[1], "w");
  ASSERT_NE(out, nullptr);
  const int kLines = 20000;  // about 1.5 MB, far beyond what a pipe buffers
  std::string expected;
  for (int i = 0; i < kLines; ++i)
    expected += "frame ts=" + std::to_string(i * 40) + " mono=123456789 bytes=2500\n";
  {
    StdoutLineSink sink(out);
    auto callers = std::async(std::launch::async, [&sink] {
      for (int i = 0; i < kLines; ++i)
        sink.Line("frame ts=" + std::to_string(i * 40) + " mono=123456789 bytes=2500");
    });
    EXPECT_EQ(callers.wait_for(std::chrono::seconds(20)), std::future_status::ready);

    std::string got;
    char buffer[65536];
    while (got.size() < expected.size()) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
  }
  std::fclose(out);
  close(fds[0]);
}

}  // namespace
}  // namespace tolvik::device
