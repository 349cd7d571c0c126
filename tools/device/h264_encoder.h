// H.264 encoding of test pictures through libavcodec: baseline profile, no
// B-frames, low latency, a key frame at a fixed interval; or, when asked for
// B-frames, Main profile with pictures sent in decoding order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/device/annexb.h"
#include "tools/device/test_pattern.h"

namespace tolvik::device {

struct EncoderSettings {
  int width = 352;
  int height = 288;
  int fps = 25;
  int64_t bitrate = 512000;    // bits per second
  int key_interval = 50;       // frames between key frames
  int b_frames = 0;            // B-frames between reference pictures (Main profile when set)
  bool cbr = false;            // pad to a constant bit rate with filler data
  size_t max_frame_bytes = 0;  // when set, the rate control keeps frames below this
};

class H264Encoder {
 public:
  // Picks "libx264", then "libopenh264", then any H.264 encoder libavcodec has.
  // Returns nullptr with *error set when none opens.
  static std::unique_ptr<H264Encoder> Open(const EncoderSettings& settings, std::string* error);
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // Encodes one picture (of the configured size) and appends the access units
  // the encoder hands out for it (one with the low-latency settings; with
  // B-frames none for the first pictures, then one in decoding order).
  bool Encode(const YuvImage& image, bool force_key, std::vector<AccessUnit>* out,
              std::string* error);
  const std::string& codec_name() const { return codec_name_; }

 private:
  struct Impl;
  explicit H264Encoder(std::unique_ptr<Impl> impl, std::string name);
  std::unique_ptr<Impl> impl_;
  std::string codec_name_;
};

}  // namespace tolvik::device
