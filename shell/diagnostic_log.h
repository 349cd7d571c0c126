// The diagnostic log "Tolviklog.txt" in the application folder (levelled,
// time-stamped GBK lines, restarted when it passes 102400 bytes) and the debug
// trace (one line to the developer's debug output, when switched on).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/lock.h"

namespace tolvik {

enum LogLevel : int { kLogMessage = 0, kLogWarning = 1, kLogError = 2 };

enum class LogCreation { kOpenAlways, kCreateAlways };

constexpr uint32_t kLogRestartBytes = 102400;
constexpr const char kLogFileName[] = "Tolviklog.txt";

class DiagnosticLog {
 public:
  DiagnosticLog() = default;
  ~DiagnosticLog();
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  // Opens "Tolviklog.txt" in the program directory (or in `directory` when
  // given). kOpenAlways appends to an existing file. Returns 1 or 0.
  int Open(LogCreation mode, const std::string& directory = {});
  void Close();
  bool IsOpen();
  std::string FilePath();

  // tag, time stamp, "]", text, CR LF. Levels outside 0-2 write no tag.
  // A warning or an error that cannot reach the file, because it could not
  // be opened or written, goes to standard error instead, so that a failure
  // on a read-only or full folder still leaves its line somewhere.
  void LogWrite(int level, std::string_view text);
  // time stamp, formatted text, CR LF.
  void LogPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogPrintfW(const wchar_t* format, ...);

 private:
  // False when the line did not reach the file.
  bool WriteLocked(std::string_view head, std::string_view text, bool reportShortWrite);
  int OpenLocked(LogCreation mode);

  Lock lock_;
  int fd_ = -1;
  bool unwritable_ = false;  // the last open or write of the file failed
  std::string path_;
};

// The process-wide log, created on first use (closed until Open).
DiagnosticLog& GetLog();

// "%d:%d:%d-%d:%d:%d:%d": year, month, day, hour, minute, second, millisecond.
std::string LogTimeStamp();

// Builds one log line with 64 bytes always kept free of a fixed capacity.
class LogLine {
 public:
  explicit LogLine(size_t capacity = 256) : capacity_(capacity) {}
  LogLine& Append(std::string_view text);
  LogLine& Append(int32_t number);
  LogLine& AppendUnsigned(unsigned long number);
  const std::string& Text() const { return text_; }

 private:
  size_t capacity_;
  std::string text_;
};

// Formats one UTF-8 line (at most 1023 bytes) to the debug output.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tolvik
