// One queued compressed frame: an access unit exactly as received, with the
// time stamp of the frame header that preceded it. Its bytes lie in a
// reference-counted buffer with the decoder's input padding zeroed behind
// them, so the decoder reads them where they are: the frame is copied once,
// into this buffer, and from then on handed over, never copied.
#pragma once

#include <cstdint>
#include <memory>

struct AVBufferRef;

namespace tolvik {

// Frames longer than this count as large.
constexpr int32_t kLargeFrameThreshold = 6144;

struct BufferUnref {
  void operator()(AVBufferRef* buffer) const;
};
using UnitBuffer = std::unique_ptr<AVBufferRef, BufferUnref>;

// A buffer of `capacity` bytes plus the decoder's padding; null when memory
// runs out.
UnitBuffer AllocateUnitBuffer(int32_t capacity);
// The decoder's input padding behind the payload (in bytes).
int32_t FramePaddingSize();

struct MediaFrame {
  uint32_t timeStamp = 0;   // milliseconds
  int64_t arrivalUs = 0;    // MonotonicUs() when its last byte arrived
  int32_t taken = 0;        // 1 once handed out
  int32_t length = 0;       // payload bytes
  int32_t capacity = 0;     // payload room in the buffer, at least length
  uint8_t large = 0;        // 1 when length > kLargeFrameThreshold
  uint8_t takenMarker = 0;  // 1 once handed out
  bool lost = false;        // the source found data missing at or before this frame
  UnitBuffer buffer;       // capacity + padding bytes

  const uint8_t* Data() const;
  // Copies `length` bytes in (length <= capacity) and zeroes the padding.
  void Fill(const uint8_t* data, int32_t length);
  // Whether nobody else (a decoder) still holds a reference to the buffer,
  // so that it may be filled again.
  bool Reusable() const;
};

// A compressed frame as the play thread hands it to the decoder: its bytes
// and time stamp and, when the bytes lie in a frame's padded buffer, that
// buffer, which the decoder then reads in place (without one, the decoder
// copies the bytes into a padded buffer of its own).
struct FrameUnit {
  const uint8_t* data = nullptr;
  int length = 0;
  uint32_t timeStamp = 0;
  AVBufferRef* buffer = nullptr;
  int64_t arrivalUs = 0;  // MonotonicUs() when its last byte arrived (0: not known)
  bool lost = false;      // data missing at or before this unit (see StreamPacket::lost)
};

inline FrameUnit UnitOf(const MediaFrame& frame) {
  return FrameUnit{frame.Data(), frame.length, frame.timeStamp, frame.buffer.get(),
                   frame.arrivalUs, frame.lost};
}

}  // namespace tolvik
