// Runs a device session's receive loop over a byte stream cut into arbitrary
// pieces by a fake socket. Input: byte 0 gives the number of cut sizes (0-16),
// the next bytes are the cut sizes, used in turn (0 means a readable wait that
// times out, then one byte); the rest is the stream. At the end of the stream
// the peer closes. No network is touched.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fake_stream_sink.h"
#include "fuzz/no_yield.h"
#include "protocol/device_session.h"

namespace {

class PieceSocket : public tolvik::TcpSocket {
 public:
  PieceSocket(const uint8_t* data, size_t size, std::vector<uint8_t> cuts)
      : data_(data), size_(size), cuts_(std::move(cuts)) {}

  int WaitReadable(int) override {
    if (position_ >= size_) return 1;
    if (pieceLeft_ == 0) NextPiece();
    if (timeoutPending_) {
      timeoutPending_ = false;
      return 0;
    }
    return 1;
  }
  int RecvSome(uint8_t* buffer, int length) override {
    if (length <= 0 || position_ >= size_) return 0;
    if (pieceLeft_ == 0) NextPiece();
    timeoutPending_ = false;
    size_t count = std::min({static_cast<size_t>(length), pieceLeft_, size_ - position_});
    std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    pieceLeft_ -= count;
    return static_cast<int>(count);
  }
  int RecvExact(uint8_t* buffer, int length) override {
    if (length <= 0) return 0;
    int got = 0;
    while (got < length) {
      int count = RecvSome(buffer + got, length - got);
      if (count <= 0) return 0;
      got += count;
    }
    return length;
  }

 private:
  void NextPiece() {
    if (cuts_.empty()) {
      pieceLeft_ = size_;
      return;
    }
    uint8_t cut = cuts_[next_++ % cuts_.size()];
    timeoutPending_ = cut == 0;
    pieceLeft_ = cut == 0 ? 1 : cut;
  }

  const uint8_t* data_;
  size_t size_;
  std::vector<uint8_t> cuts_;
  size_t next_ = 0;
  size_t position_ = 0;
  size_t pieceLeft_ = 0;
  bool timeoutPending_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 300000) return 0;
  size_t cutCount = std::min<size_t>(data[0] % 17, size - 1);
  std::vector<uint8_t> cuts(data + 1, data + 1 + cutCount);
  const uint8_t* stream = data + 1 + cutCount;
  size_t streamSize = size - 1 - cutCount;

  tolvik::FuzzStreamSink sink;
  tolvik::DeviceSession session(sink,
                                std::make_unique<PieceSocket>(stream, streamSize, cuts));
  session.ReceiveLoop();
  if (session.TimeoutCount() > tolvik::kMaxReceiveTimeouts + 1) __builtin_trap();
  return 0;
}
