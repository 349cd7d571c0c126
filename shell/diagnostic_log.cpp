/*
 * DiagnosticLog keeps one file descriptor and its path under lock_. The public methods take the
 * lock; OpenLocked and WriteLocked expect it held. Open resolves the path and OpenLocked opens it,
 * appending or truncating. Every write seeks to the end, writes the whole line, and reopens with
 * truncation once the file has passed kLogRestartBytes. When the file cannot be opened or written,
 * LogWrite sends warnings and errors to stderr. LogPrintf and LogPrintfW format into fixed
 * 1024-unit buffers. LogTimeStamp, LogLine and DebugTrace stand apart from the file.
 */
#include "shell/diagnostic_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "platform/app_folder.h"
#include "platform/debug_output.h"
#include "platform/text_converter.h"

namespace tolvik {
namespace {

constexpr size_t kLineBuffer = 1024;
// Indexed by level 0-2 and padded to the same width, so the timestamps line up.
constexpr const char* kTags[] = {"[Message", "[Warning", "[Error  "};

// Loops because write may take only part of the bytes; each pass continues where the last one
// stopped.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// wchar_t is UTF-32 here; the log wants UTF-16 first, then GBK.
std::u16string WideCharsToUtf16(const wchar_t* text) {
  std::u16string out;
  for (; *text; ++text) {
    auto cp = static_cast<uint32_t>(*text);
    // Example: U+1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD800 + 0x3D = 0xD83D
    // and the low unit 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      // Values above 0x10FFFF become U+FFFD; all others below 0x10000 pass through unchanged.
      out.push_back(cp > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace

DiagnosticLog::~DiagnosticLog() { Close(); }

int DiagnosticLog::Open(LogCreation mode, const std::string& directory) {
  ScopedLock guard(lock_);
  // Closing the previous descriptor lets Open be called again without leaking it.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  const std::string folder = directory.empty() ? GetAppFolder() : directory;
  path_ = folder + "/" + kLogFileName;
  return OpenLocked(mode);
}

int DiagnosticLog::OpenLocked(LogCreation mode) {
  // No O_APPEND, so WriteLocked must seek to the end itself. kCreateAlways empties the file.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == LogCreation::kCreateAlways ? O_TRUNC : 0);
  fd_ = ::open(path_.c_str(), flags, 0644);
  // A failed open is remembered here so that LogWrite can still route warnings and errors to
  // stderr.
  unwritable_ = fd_ < 0;
  if (fd_ < 0) return 0;
  DebugTrace("Create log file %s succ", path_.c_str());
  return 1;
}

void DiagnosticLog::Close() {
  ScopedLock guard(lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool DiagnosticLog::IsOpen() {
  ScopedLock guard(lock_);
  return fd_ >= 0;
}

std::string DiagnosticLog::FilePath() {
  ScopedLock guard(lock_);
  return path_;
}

bool DiagnosticLog::WriteLocked(std::string_view head, std::string_view text,
                                bool reportShortWrite) {
  std::string line;
  line.reserve(head.size() + text.size() + 40);
  line.append(head);
  line.append(LogTimeStamp());
  line.append(text);
  ::lseek(fd_, 0, SEEK_END);
  const bool written = WriteAll(fd_, line);
  unwritable_ = !written;
  if (!written && reportShortWrite) DebugTrace("Write new file end");
  struct stat info {};
  // The size is checked after the write, so the line that crosses the limit is written and then
  // dropped by the truncating reopen. For example, a file at 101500 bytes plus a 2040-byte line
  // reaches 103540, and the file is reopened empty.
  if (::fstat(fd_, &info) == 0 && info.st_size > static_cast<off_t>(kLogRestartBytes)) {
    ::close(fd_);
    fd_ = -1;
    // If this reopen fails, fd_ stays -1 and unwritable_ is set, so later warnings and errors go
    // to stderr.
    OpenLocked(LogCreation::kCreateAlways);
  }
  return written;
}

void DiagnosticLog::LogWrite(int level, std::string_view text) {
  ScopedLock guard(lock_);
  const bool serious = level == kLogWarning || level == kLogError;
  // A closed log returns here unless its last open or write failed and the level is a warning or
  // an error. A log that was never opened has unwritable_ false and stays silent.
  if (fd_ < 0 && !(unwritable_ && serious)) return;
  const char* tag = level >= 0 && level <= 2 ? kTags[level] : "";
  std::string body;
  body.reserve(text.size() + 3);
  body.push_back(']');
  body.append(text);
  // A failed write falls through, and warnings and errors are written again to stderr.
  if (fd_ >= 0 && WriteLocked(tag, body + "\r\n", false)) return;
  if (!serious) return;
  // The stderr copy ends in "\n" only, not CR LF.
  std::string line = std::string(tag) + LogTimeStamp() + body + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void DiagnosticLog::LogPrintf(const char* format, ...) {
  ScopedLock guard(lock_);
  if (fd_ < 0) return;
  char buffer[kLineBuffer];
  va_list args;
  va_start(args, format);
  // Holds at most 1021 characters. n is the untruncated length, so the min below keeps the copy
  // within what was stored.
  int n = std::vsnprintf(buffer, sizeof buffer - 2, format, args);
  va_end(args);
  if (n < 0) return;
  std::string text(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 3));
  text.append("\r\n");
  WriteLocked("", text, true);
}

void DiagnosticLog::LogPrintfW(const wchar_t* format, ...) {
  ScopedLock guard(lock_);
  if (fd_ < 0) return;
  wchar_t buffer[kLineBuffer];
  va_list args;
  va_start(args, format);
  // vswprintf returns a negative value when the text does not fit, not the needed length; the
  // terminator at index 1021 ends what was stored.
  int n = std::vswprintf(buffer, kLineBuffer - 2, format, args);
  va_end(args);
  if (n < 0) buffer[kLineBuffer - 3] = L'\0';  // too long: keep what fitted
  // The UTF-32 wchar_t text becomes UTF-16 and then goes through WideToAnsi.
  std::string text = WideToAnsi(WideCharsToUtf16(buffer));
  text.append("\r\n");
  WriteLocked("", text, true);
}

DiagnosticLog& GetLog() {
  static DiagnosticLog log;
  return log;
}

std::string LogTimeStamp() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[64];
  // The fields are not zero-padded: 9:05 is written as "9:5". The millisecond field truncates
  // tv_usec / 1000.
  std::snprintf(text, sizeof text, "%d:%d:%d-%d:%d:%d:%d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  return text;
}

LogLine& LogLine::Append(std::string_view text) {
  // The room is capacity minus size minus 64, or 0 once that would be negative. With capacity 256,
  // at most 192 bytes are kept: 21 bytes plus 17 ten-byte chunks make 191, the 18th chunk adds 1
  // byte, and later chunks add nothing.
  size_t room = capacity_ > text_.size() + 64 ? capacity_ - text_.size() - 64 : 0;
  text_.append(text.substr(0, room));
  return *this;
}

LogLine& LogLine::Append(int32_t number) { return Append(std::to_string(number)); }

LogLine& LogLine::AppendUnsigned(unsigned long number) { return Append(std::to_string(number)); }

void DebugTrace(const char* format, ...) {
  // Checked before formatting, so tracing that is switched off costs no formatting.
  if (!IsDebugOutputEnabled()) return;
  char buffer[kLineBuffer];
  va_list args;
  va_start(args, format);
  // Text longer than 1023 bytes is cut off.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  WriteDebugOutput(buffer);
}

}  // namespace tolvik
