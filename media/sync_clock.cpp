/*
 * Keeps one stream's description and its audio and video positions under one lock, and compares
 * each video frame's stamp with the audio position to decide whether to show it and how long to
 * wait. SetAudioPosition wakes a play thread blocked in WaitVideoSync through the shared event.
 */
#include "media/sync_clock.h"

#include <cstdlib>

namespace tolvik {

SyncClock::SyncClock() : videoSync_(std::make_shared<Event>(true, false)) { Reset(); }

void SyncClock::Reset() {
  ScopedLock guard(lock_);
  hasSystemPacket_ = false;
  audioPosition_ = 0;
  videoPosition_ = 0;
}

bool SyncClock::HasSystemPacket() {
  ScopedLock guard(lock_);
  return hasSystemPacket_;
}

void SyncClock::SetSystemPacket(const SystemPacket& packet) {
  ScopedLock guard(lock_);
  systemPacket_ = packet;
  hasSystemPacket_ = true;
}

SystemPacket SyncClock::GetSystemPacket() {
  ScopedLock guard(lock_);
  return systemPacket_;
}

bool SyncClock::SyncVideo(int32_t timeStamp, int32_t& dwSleep, bool& IsPrior) {
  ScopedLock guard(lock_);
  videoPosition_ = timeStamp;
  dwSleep = 0;
  if (!hasSystemPacket_) return false;
  // The difference is taken in 64 bits so that subtracting two extreme 32-bit positions cannot
  // overflow. Example: audio 1000 and stamp 1400 give d = -400 and distance 400, within 600, so
  // IsPrior is true and dwSleep is 400.
  const int64_t d = static_cast<int64_t>(audioPosition_) - timeStamp;
  const int32_t distance = static_cast<int32_t>(d < 0 ? -d : d);
  if (distance <= MAX_TIME_INTERVAL_MS) {
    IsPrior = d < 0;
    dwSleep = distance;
    return true;
  }
  if (d < 0) {
    IsPrior = true;
    // Video far ahead: with audio 1000 and stamp 2000 the wait is the full 1000 ms, but while the
    // audio position is still 0 it is only 100.
    dwSleep = audioPosition_ == 0 ? 100 : distance;
    return true;
  }
  IsPrior = false;
  return false;
}

void SyncClock::WaitVideoSync() {
  videoSync_->Reset();
  videoSync_->Wait(1000);
}

int32_t SyncClock::GetPlayTime() {
  ScopedLock guard(lock_);
  return systemPacket_.streamMode != 0 ? audioPosition_ : videoPosition_;
}

void SyncClock::SetAudioPosition(int32_t position) {
  {
    ScopedLock guard(lock_);
    audioPosition_ = position;
  }
  videoSync_->Set();
}

int32_t SyncClock::AudioPosition() {
  ScopedLock guard(lock_);
  return audioPosition_;
}

int32_t SyncClock::VideoPosition() {
  ScopedLock guard(lock_);
  return videoPosition_;
}

}  // namespace tolvik
