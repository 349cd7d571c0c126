// Where a muxer's bytes go: a file, or in tests an output that fails on cue.
// Errors are errno values (0 for success), so that a full disk is told apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvik {

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // Writes all of `data` or fails.
  virtual int Write(const uint8_t* data, size_t size) = 0;
  // lseek's meaning; the new position, or -errno.
  virtual int64_t Seek(int64_t offset, int whence) = 0;
  virtual int64_t Position() const = 0;
  // Cuts the output back to `size` bytes (a torn tail after a failed write).
  virtual int Truncate(int64_t size) = 0;
  // The bytes written so far reach the disk.
  virtual int Sync() = 0;
  virtual int Close() = 0;
};

// A new file (replacing one of the name); null with `*error` set on failure.
std::unique_ptr<ByteOutput> CreateFileOutput(const std::string& path, int* error);

// "No space left on device" and the like, for messages.
std::string ErrnoText(int error);

}  // namespace tolvik
