/*
 * Passes one stream's description, packets and end on to every registered sink under one mutex.
 * The latest description is kept until an end, so a sink added mid-stream is given it at once.
 */
#include "replay/compressed_fan_out.h"

#include <algorithm>

namespace tolvik {

void CompressedFanOut::Add(CompressedStreamSink* sink) {
  if (!sink) return;
  std::lock_guard<std::mutex> guard(mutex_);
  // Adding a sink twice is ignored, so no sink gets a packet twice.
  if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) return;
  sinks_.push_back(sink);
  if (described_) sink->OnDescription(*described_);
}

void CompressedFanOut::Remove(CompressedStreamSink* sink) {
  std::lock_guard<std::mutex> guard(mutex_);
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

std::optional<CompressedStreamInfo> CompressedFanOut::Described() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return described_;
}

void CompressedFanOut::OnDescription(const CompressedStreamInfo& info) {
  std::lock_guard<std::mutex> guard(mutex_);
  described_ = info;
  for (CompressedStreamSink* sink : sinks_) sink->OnDescription(info);
}

void CompressedFanOut::OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (CompressedStreamSink* sink : sinks_) sink->OnPacket(data, size, timeStampMs);
}

void CompressedFanOut::OnEnd() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Cleared before the end goes out, so sinks added between attempts wait for the next
  // description.
  described_.reset();
  for (CompressedStreamSink* sink : sinks_) sink->OnEnd();
}

}  // namespace tolvik
