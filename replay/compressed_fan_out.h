// One stream's compressed video handed to any number of consumers (the
// stream's replay buffer, a recorder while it records). A consumer added
// while the stream plays is given the current description at once and takes
// the packets from there (it waits for a key frame itself).
//
// Thread-safe. The consumers are called under the fan-out's lock, so Remove
// returns once no call to the removed consumer runs; consumers return quickly
// (see CompressedStreamSink) and never call back into the fan-out.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "protocol/compressed_stream_sink.h"

namespace tolvik {

class CompressedFanOut final : public CompressedStreamSink {
 public:
  void Add(CompressedStreamSink* sink);
  void Remove(CompressedStreamSink* sink);
  // The current attempt's description; none between attempts.
  std::optional<CompressedStreamInfo> Described() const;

  void OnDescription(const CompressedStreamInfo& info) override;
  void OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) override;
  void OnEnd() override;

 private:
  mutable std::mutex mutex_;
  std::vector<CompressedStreamSink*> sinks_;
  std::optional<CompressedStreamInfo> described_;
};

}  // namespace tolvik
