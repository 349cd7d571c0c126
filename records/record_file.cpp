/*
 * Reads and replaces the record file in the program directory with POSIX calls. ReadRecordFile
 * opens the file non-blocking, refuses anything but a regular file of at most kRecordFileMaxBytes,
 * and returns the whole content with a status. ReplaceRecordFile writes a mkstemp file beside the
 * target, flushes it, renames it over the target and then flushes the folder.
 * RemoveStaleRecordTempFiles deletes leftovers that match the same "name.tmp-" and six characters.
 * KeepRecordFileCopy creates the first free backup name exclusively. Every problem goes through
 * LogProblem, which logs phrases and errno text but no file content.
 */
#include "records/record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text_converter.h"
#include "shell/diagnostic_log.h"
#include "shell/settings.h"

namespace tolvik {
namespace {

// Writes "record.dll: <what>", plus the errno text when error is nonzero, as a log warning and as
// a debug trace.
void LogProblem(const std::string& what, int error) {
  std::string line = std::string(kRecordFileName) + ": " + what;
  if (error != 0) line += std::string(" (") + std::strerror(error) + ")";
  GetLog().LogWrite(kLogWarning, line);
  DebugTrace("%s", line.c_str());
}

// "/a/b/record.dll" gives "/a/b"; "/record.dll" gives "/", because a slash at index 0 keeps one
// character; a name with no slash gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// write may accept fewer bytes than asked, so the view is advanced and the rest written again.
// EINTR retries; any other error returns false and leaves errno for the caller.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(written));
  }
  return true;
}

// fsync on the folder makes a rename or a newly created name durable. A folder that cannot be
// opened is skipped without a report.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string RecordFilePath() {
  std::u16string directory;
  GetProgramDirectory(directory);
  return WideToUtf8(directory) + "/" + kRecordFileName;
}

RecordFileContent ReadRecordFile() {
  RecordFileContent content;
  const std::string path = RecordFilePath();
  // Non-blocking, so that a FIFO or device in the file's place cannot hang the
  // reader; regular files read the same either way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file is the normal first start and is not logged; every other open error is
    // logged.
    content.status = errno == ENOENT ? RecordFileStatus::kMissing : RecordFileStatus::kUnreadable;
    if (content.status == RecordFileStatus::kUnreadable)
      LogProblem("cannot open for reading", errno);
    return content;
  }
  struct stat info {};
  // A FIFO, directory or device opened above is refused here, before any read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    content.status = RecordFileStatus::kUnreadable;
    LogProblem("not a regular file", 0);
    return content;
  }
  // Checked before the buffer is allocated, so a huge file costs no memory.
  if (size_t(info.st_size) > kRecordFileMaxBytes) {
    ::close(fd);
    content.status = RecordFileStatus::kTooLarge;
    LogProblem("larger than 1048576 bytes; not read and not rewritten", 0);
    return content;
  }
  // Read up to one byte past the limit so a file that grew meanwhile is caught.
  std::string bytes(kRecordFileMaxBytes + 1, '\0');
  size_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, bytes.data() + total, bytes.size() - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may change it.
      const int error = errno;
      ::close(fd);
      content.status = RecordFileStatus::kUnreadable;
      LogProblem("read failed", error);
      return content;
    }
    if (got == 0) break;
    total += size_t(got);
    // A full buffer means the file holds at least limit + 1 bytes; the check below then reports it
    // as too large.
    if (total == bytes.size()) break;
  }
  ::close(fd);
  if (total > kRecordFileMaxBytes) {
    content.status = RecordFileStatus::kTooLarge;
    LogProblem("larger than 1048576 bytes; not read and not rewritten", 0);
    return content;
  }
  bytes.resize(total);
  content.status = RecordFileStatus::kRead;
  content.bytes = std::move(bytes);
  return content;
}

bool ReplaceRecordFile(std::string_view bytes) {
  const std::string path = RecordFilePath();
  const std::string folder = FolderOf(path);
  std::string temp = path + ".tmp-XXXXXX";
  // mkstemp replaces the six X characters in place, so temp afterwards names the file it created.
  const int fd = ::mkstemp(temp.data());  // created with mode 0600
  if (fd < 0) {
    LogProblem("cannot create a temporary file", errno);
    return false;
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  // Either failure, in writing or in flushing, sends the temporary file to unlink below. errno is
  // captured before close; when only close fails, close's errno is reported instead.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int error = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.c_str());
    LogProblem("cannot write the temporary file", written ? errno : error);
    return false;
  }
  // rename within one folder swaps the name in one step, which is why the temporary file sits
  // beside the target.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temp.c_str());
    LogProblem("cannot replace the file", renameError);
    return false;
  }
  SyncFolder(folder);
  return true;
}

void RemoveStaleRecordTempFiles() {
  const std::string path = RecordFilePath();
  const std::string folder = FolderOf(path);
  const std::string prefix = std::string(kRecordFileName) + ".tmp-";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Requires the prefix followed by exactly six characters, the count mkstemp fills in:
    // "record.dll.tmp-ab12CD" is removed, "record.dll.tmp-x" is not.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      ::unlink((folder + "/" + name).c_str());
    }
  }
  ::closedir(dir);
}

bool KeepRecordFileCopy(std::string_view bytes) {
  const std::string base = RecordFilePath() + ".bak";
  // n = 0 tries "record.dll.bak", then "record.dll.bak1" and so on up to "record.dll.bak999".
  for (int n = 0; n < 1000; ++n) {
    const std::string name = n == 0 ? base : base + std::to_string(n);
    // O_EXCL makes an existing name fail with EEXIST, so an earlier copy is never opened, let
    // alone overwritten.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      LogProblem("cannot keep a copy of the unreadable file", errno);
      return false;
    }
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
      ::unlink(name.c_str());
      LogProblem("cannot keep a copy of the unreadable file", errno);
      return false;
    }
    SyncFolder(FolderOf(name));
    // Only the part after the last slash is logged.
    LogProblem("unreadable content kept as " + name.substr(name.find_last_of('/') + 1), 0);
    return true;
  }
  LogProblem("too many kept copies; unreadable file left alone", 0);
  return false;
}

}  // namespace tolvik
