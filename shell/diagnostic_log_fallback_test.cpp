// A log that cannot be written sends its warnings and errors to standard error.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

TEST(DiagnosticLogFallbackTest, UnopenableLogSendsWarningsAndErrorsToStandardError) {
  DiagnosticLog log;
  // The failed open sets unwritable_, which lets the serious lines below reach stderr.
  ASSERT_EQ(log.Open(LogCreation::kOpenAlways, "/nonexistent-folder/below"), 0);
  ::testing::internal::CaptureStderr();
  log.LogWrite(kLogError, "record.dll: cannot replace the file");
  log.LogWrite(kLogWarning, "a warning");
  // A plain message is dropped even though the file could not be opened.
  log.LogWrite(kLogMessage, "a plain message");
  std::string err = ::testing::internal::GetCapturedStderr();
  // The tag and timestamp come before the ']' in the stderr line as well.
  EXPECT_NE(err.find("[Error  "), std::string::npos) << err;
  EXPECT_NE(err.find("]record.dll: cannot replace the file\n"), std::string::npos) << err;
  EXPECT_NE(err.find("]a warning\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("plain message"), std::string::npos) << err;
}

TEST(DiagnosticLogFallbackTest, FailedWriteSendsTheLineToStandardError) {
  char folder[] = "/tmp/tolvik-log-full-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/" + kLogFileName;
  // /dev/full opens normally but every write fails, so Open returns 1 and the fallback comes from
  // the failed write, not from a failed open.
  ASSERT_EQ(symlink("/dev/full", file.c_str()), 0);  // every write fails: no space left
  DiagnosticLog log;
  ASSERT_EQ(log.Open(LogCreation::kOpenAlways, folder), 1);
  ::testing::internal::CaptureStderr();
  log.LogWrite(kLogError, "TakeSnapshot cannot write file x.jpg");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("]TakeSnapshot cannot write file x.jpg\n"), std::string::npos) << err;
  log.Close();
  unlink(file.c_str());
  rmdir(folder);
}

// unwritable_ starts false, so without any Open attempt even an error is dropped.
TEST(DiagnosticLogFallbackTest, NeverOpenedLogStaysSilent) {
  DiagnosticLog log;
  ::testing::internal::CaptureStderr();
  log.LogWrite(kLogError, "nobody asked for a log");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tolvik
