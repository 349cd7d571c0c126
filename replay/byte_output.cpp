/*
 * A ByteOutput over a POSIX file descriptor, created by CreateFileOutput. It tracks the position
 * itself from the bytes written and the seeks made, and reports errno values, 0 for success.
 */
#include "replay/byte_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvik {
namespace {

class FileOutput final : public ByteOutput {
 public:
  explicit FileOutput(int fd) : fd_(fd) {}
  ~FileOutput() override { Close(); }

  // Loops because write may take only part of the data, and retries after a signal. On failure the
  // bytes already written stay and position_ counts them, which is what Truncate is for.
  int Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const ssize_t wrote = ::write(fd_, data, size);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      data += wrote;
      size -= static_cast<size_t>(wrote);
      position_ += wrote;
    }
    return 0;
  }
  int64_t Seek(int64_t offset, int whence) override {
    const off_t at = ::lseek(fd_, offset, whence);
    if (at < 0) return -errno;
    position_ = at;
    return at;
  }
  int64_t Position() const override { return position_; }
  int Truncate(int64_t size) override {
    if (::ftruncate(fd_, size) != 0) return errno;
    // Moves the position to the new end, so later writes continue at the cut instead of leaving a
    // hole.
    const int64_t at = Seek(size, SEEK_SET);
    return at < 0 ? static_cast<int>(-at) : 0;
  }
  int Sync() override { return ::fdatasync(fd_) == 0 ? 0 : errno; }
  // A second call does nothing, because the descriptor is marked -1 after the first. The
  // destructor drops the result, so callers that need the error call Close themselves.
  int Close() override {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
  int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<ByteOutput> CreateFileOutput(const std::string& path, int* error) {
  // O_TRUNC empties an existing file, and the mode is still narrowed by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = errno;
    return nullptr;
  }
  if (error) *error = 0;
  return std::make_unique<FileOutput>(fd);
}

std::string ErrnoText(int error) {
  char buffer[128];
  // GNU strerror_r returns the text (possibly not in buffer).
  return strerror_r(error, buffer, sizeof(buffer));
}

}  // namespace tolvik
