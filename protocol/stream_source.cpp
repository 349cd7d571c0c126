/*
 * Keeps a stream source's volume and status text. Volume goes to the installed OutputVolume when
 * there is one, else to a process-wide percent that starts at 100. The status text is guarded by a
 * mutex.
 */
#include "protocol/stream_source.h"

namespace tolvik {
namespace {

std::atomic<OutputVolume*>& VolumeSlot() {
  static std::atomic<OutputVolume*> slot{nullptr};
  return slot;
}
std::atomic<int>& FallbackVolume() {
  static std::atomic<int> percent{100};
  return percent;
}

}  // namespace

void SetOutputVolume(OutputVolume* volume) { VolumeSlot().store(volume); }

int StreamSource::GetVolume() {
  if (OutputVolume* volume = VolumeSlot().load()) return volume->Get();
  return FallbackVolume().load();
}

int StreamSource::SetVolume(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (OutputVolume* volume = VolumeSlot().load()) {
    volume->Set(percent);
  } else {
    FallbackVolume().store(percent);
  }
  // Reading the value back returns what the device reports after the clamp to 0–100.
  return GetVolume();
}

std::string StreamSource::GetStatusText() { return StatusCopy(); }

void StreamSource::SetStatus(std::string text) {
  std::lock_guard<std::mutex> guard(statusMutex_);
  status_ = std::move(text);
}

std::string StreamSource::StatusCopy() {
  std::lock_guard<std::mutex> guard(statusMutex_);
  return status_;
}

}  // namespace tolvik
