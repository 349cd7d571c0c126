/*
 * Tests DiagnosticLog against a file in a TempAppFolder, which Open uses when no directory is
 * given, since the checks read the log from that folder. It covers the line layouts, appending and
 * restarting past kLogRestartBytes, a failed open, concurrent writers and LogLine's reserved
 * space.
 */
#include "shell/diagnostic_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "shell/testing/temp_folder.h"

namespace tolvik {
namespace {

TEST(DiagnosticLog, ClosedLogWritesNothing) {
  testing::TempAppFolder folder;
  DiagnosticLog log;
  log.LogWrite(kLogError, "lost");
  log.LogPrintf("lost %d", 1);
  // A closed log must not even create the file.
  EXPECT_FALSE(std::filesystem::exists(folder.File(kLogFileName)));
}

TEST(DiagnosticLog, LineLayouts) {
  testing::TempAppFolder folder;
  DiagnosticLog log;
  ASSERT_EQ(log.Open(LogCreation::kOpenAlways), 1);
  log.LogWrite(kLogError, "bad thing");
  log.LogWrite(kLogMessage, "hello");
  // Level 7 has no tag, so the line starts with the timestamp.
  log.LogWrite(7, "no tag");
  log.LogPrintf("n=%d s=%s", 42, "x");
  log.LogPrintfW(L"wide %ls %d", L"正在", 3);
  log.Close();
  // The timestamp fields are not zero-padded, hence the one-to-two-digit ranges.
  const std::string ts = R"(\d{4}:\d{1,2}:\d{1,2}-\d{1,2}:\d{1,2}:\d{1,2}:\d{1,3})";
  std::regex expected("\\[Error  " + ts + "\\]bad thing\r\n" + "\\[Message" + ts + "\\]hello\r\n" +
                      ts + "\\]no tag\r\n" + ts + "n=42 s=x\r\n" + ts +
                      "wide \xD5\xFD\xD4\xDA 3\r\n");
  EXPECT_TRUE(std::regex_match(folder.Read(kLogFileName), expected)) << folder.Read(kLogFileName);
}

TEST(DiagnosticLog, AppendsOnOpenAndRestartsPastTheLimit) {
  testing::TempAppFolder folder;
  folder.Write(kLogFileName, "old line\r\n");
  DiagnosticLog log;
  ASSERT_EQ(log.Open(LogCreation::kOpenAlways), 1);
  log.LogWrite(kLogMessage, "kept");
  EXPECT_EQ(folder.Read(kLogFileName).rfind("old line\r\n", 0), 0u);
  std::string chunk(1000, 'a');
  // Each line is the chunk plus a tag, a timestamp, ']' and CR LF, under 40 extra bytes, so the
  // loop stops while another chunk still fits.
  while (folder.Read(kLogFileName).size() + chunk.size() + 40 <= kLogRestartBytes) {
    log.LogWrite(kLogMessage, chunk);
  }
  // Less than chunk + 40 bytes are left: a line twice the chunk surely takes the
  // file past the limit, and everything goes.
  log.LogWrite(kLogMessage, chunk + chunk);
  // The file is empty because the truncating reopen follows the write that crossed the limit.
  EXPECT_EQ(folder.Read(kLogFileName), "");
  log.LogWrite(kLogMessage, "fresh");
  EXPECT_NE(folder.Read(kLogFileName).find("fresh"), std::string::npos);
}

TEST(DiagnosticLog, OpenFailsInAMissingFolder) {
  DiagnosticLog log;
  EXPECT_EQ(log.Open(LogCreation::kOpenAlways, "/nonexistent/folder"), 0);
  EXPECT_FALSE(log.IsOpen());
  // A plain message after a failed open is dropped without error.
  log.LogWrite(kLogMessage, "dropped");
}

TEST(DiagnosticLog, ConcurrentWritersKeepLinesWhole) {
  testing::TempAppFolder folder;
  DiagnosticLog log;
  ASSERT_EQ(log.Open(LogCreation::kCreateAlways), 1);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&log, t] {
      // LogPrintf holds the lock across both formatting and writing, so lines from different
      // threads never interleave.
      for (int i = 0; i < 100; ++i) log.LogPrintf("writer %d line %d end", t, i);
    });
  }
  for (auto& w : writers) w.join();
  std::string content = folder.Read(kLogFileName);
  std::regex line(R"([0-9:-]+writer \d line \d+ end)");
  size_t lines = 0, start = 0;
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
    EXPECT_TRUE(std::regex_match(content.substr(start, end - start), line));
    ++lines;
  }
  // 4 writers × 100 lines; the regex must match every one of them in full.
  EXPECT_EQ(lines, 400u);
}

TEST(LogLine, KeepsSixtyFourBytesFree) {
  LogLine line(256);
  line.Append("count=").Append(-5).Append(" u=").AppendUnsigned(4000000000ul);
  EXPECT_EQ(line.Text(), "count=-5 u=4000000000");
  for (int i = 0; i < 50; ++i) line.Append("0123456789");
  // 256 minus the 64 reserved bytes leaves 192.
  EXPECT_EQ(line.Text().size(), 192u);
}

}  // namespace
}  // namespace tolvik
