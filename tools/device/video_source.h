// Where the frames of a stream come from: the live test pattern of one
// channel or of a composed page, encoded on the fly, or the access units of
// a file, looped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/device/annexb.h"
#include "tools/device/channel_page.h"
#include "tools/device/h264_encoder.h"

namespace tolvik::device {

class VideoSource {
 public:
  virtual ~VideoSource() = default;
  // Produces the access unit of the next frame. *unit may come back empty
  // when the encoder holds the picture back. False with *error on failure.
  virtual bool Next(AccessUnit* unit, std::string* error) = 0;
  // Asks for the next frame to be a key frame (where the source can).
  virtual void ForceKeyFrame() = 0;
};

// What the live pattern shows.
struct PatternContent {
  ChannelPage page;  // one camera or a composed page
  int cameras = 16;  // cameras the device has
  int noise = 0;     // amplitude of the brightness noise added to every picture
  // Frames encoded live before the source replays them (from the first key
  // frame at or after this many); 0: live for ever.
  int loop_frames = 0;
};

std::unique_ptr<VideoSource> MakePatternSource(const PatternContent& content,
                                               const EncoderSettings& settings, std::string* error);
std::unique_ptr<VideoSource> MakeFileSource(std::shared_ptr<const std::vector<AccessUnit>> units);

// Decodes a key frame to learn the picture size.
bool ProbePictureSize(const AccessUnit& key, int* width, int* height, std::string* error);

}  // namespace tolvik::device
