// The stream description carried by stream-format records, shared by the
// session (which fills it) and the frame queue and player (which read it).
#pragma once

#include <cstdint>

namespace tolvik {

// Audio format tags a stream description may name.
constexpr uint16_t kAudioTagAmrWideBand = 0xA104;
constexpr uint16_t kAudioTagAmrNarrowBand = 0x7A21;
constexpr uint16_t kAudioTagQcelp = 0x0150;
constexpr uint16_t kAudioTagMp3 = 0x0055;

// Window message posted to the main window when the stream description of the
// live view's stream changes (WM_USER + 133); the view posts it when its
// pipeline tells it.
constexpr uint32_t kMsgSystemPacketChanged = 1157;

// The video codec of a stream; the device protocol carries H.264 only.
enum class VideoCodec : uint8_t { kH264, kH265, kMjpeg };

struct SystemPacket {
  int8_t streamMode = 0;         // 0 pace by queue, 2 against audio, else nominal interval
  uint32_t bitRateReceived = 0;  // exactly as the device sent it
  int8_t frameRate = 0;          // frames per second; the player reads 0 as 5
  int8_t extraByte = 0;          // carried unchanged
  uint16_t width = 0;            // multiple of 16
  uint16_t height = 0;           // multiple of 16
  uint32_t bitRate = 0;          // bits per second
  uint16_t audioFormatTag = 0;
  uint32_t audioSampleRate = 0;
  uint16_t audioMode = 0;
  // Set by sources that deliver frames as they happen (RTSP cameras): each
  // picture is shown as soon as it is decoded, never paced. Not on the wire.
  bool live = false;
  VideoCodec codec = VideoCodec::kH264;  // set by sources of other codecs; not on the wire

  bool operator==(const SystemPacket&) const = default;
};

// True when the two descriptions differ in what the player depends on: stream
// mode, live pacing, codec, frame rate, picture size, audio format tag or
// audio mode.
inline bool PlaybackDescriptionDiffers(const SystemPacket& a, const SystemPacket& b) {
  return a.streamMode != b.streamMode || a.live != b.live || a.codec != b.codec || a.frameRate != b.frameRate || a.width != b.width ||
         a.height != b.height || a.audioFormatTag != b.audioFormatTag || a.audioMode != b.audioMode;
}

}  // namespace tolvik
