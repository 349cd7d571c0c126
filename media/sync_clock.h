// The meeting point of video and audio time of one stream: its description,
// the audio position (written by an outside audio renderer) and the video
// position (written by the stream's play thread).
#pragma once

#include <cstdint>
#include <memory>

#include "media/frame_queue.h"
#include "platform/kernel.h"
#include "protocol/stream_types.h"
#include "shell/lock.h"

namespace tolvik {

constexpr int32_t MAX_TIME_INTERVAL_MS = 600;

class SyncClock : public FrameQueueClock {
 public:
  SyncClock();

  // No description; audio and video positions 0.
  void Reset();
  bool HasSystemPacket() override;
  void SetSystemPacket(const SystemPacket& packet) override;
  SystemPacket GetSystemPacket();
  int32_t GetPosition() { return GetPlayTime(); }

  // Records the frame's time stamp as the video position and compares it with
  // the audio position: true when the frame should be shown, false when it is
  // more than MAX_TIME_INTERVAL_MS late. dwSleep is the distance in
  // milliseconds; IsPrior tells that the video is ahead.
  bool SyncVideo(int32_t timeStamp, int32_t& dwSleep, bool& IsPrior);
  // Resets the clock's video-sync event and waits for it at most 1000 ms.
  void WaitVideoSync();
  // The audio position in stream modes other than 0, else the video position.
  int32_t GetPlayTime();

  // Written by an audio renderer (under the clock's lock); signals the
  // video-sync event.
  void SetAudioPosition(int32_t position);
  int32_t AudioPosition();
  int32_t VideoPosition();
  Event& VideoSyncEvent() { return *videoSync_; }

 private:
  Lock lock_;
  int32_t audioPosition_ = 0;
  int32_t videoPosition_ = 0;
  bool hasSystemPacket_ = false;
  SystemPacket systemPacket_;
  std::shared_ptr<Event> videoSync_;
};

}  // namespace tolvik
