// What one stream's pipeline hands on for every frame it has decoded, and the
// interface of whoever takes it (the live view's presenter, a wall tile, a
// test). A consumer is called on the pipeline's play thread, one frame at a
// time (OnStreamDescriptionChanged: on the source's thread); it must outlive
// the pipeline that feeds it.
#pragma once

#include <cstdint>

#include "media/video_decoder.h"
#include "protocol/stream_types.h"

namespace tolvik {

// Valid during the OnFrame call only. With B-frames the picture may belong to
// an earlier unit than the one just decoded; the time stamp is that earlier
// frame's.
struct DecodedFrame {
  // The stream's decoder: HasPicture() tells whether this frame brought a new
  // picture, Picture() holds it, ConvertPicture() turns it into RGB565.
  CVideoDecoder& decoder;
  uint32_t timeStamp;   // the device's time stamp of the picture's frame
  const uint8_t* unit;  // the access unit just decoded (for recorders)
  int unitLength;
  uint32_t unitTimeStamp;      // that unit's own time stamp
  const SystemPacket& stream;  // the stream description the frame belongs to
  int width;                   // the picture size (decoded, else described)
  int height;
  // MonotonicUs() when the picture's frame's last byte arrived (0: not known).
  int64_t arrivalUs = 0;
};

class PictureConsumer {
 public:
  virtual ~PictureConsumer() = default;
  // The picture size may have changed (a new stream, the decoder opened, or a
  // picture of another size).
  virtual void OnPictureGeometry(int width, int height) { (void)width, (void)height; }
  // Every frame the pipeline has decoded, whether it brought a picture or not;
  // of a live stream's backlog only the newest frame.
  virtual void OnFrame(const DecodedFrame& frame) = 0;
  // A frame whose picture is damaged (data lost on the way, or a reference
  // to such a picture) and so not handed to OnFrame: the last intact picture
  // stays until a key frame or recovery point gives an intact one again.
  virtual void OnHeldBack(const DecodedFrame& frame) { (void)frame; }
  // Whether this consumer wants damaged pictures drawn as well (through
  // OnFrame, as they come); asked for every frame.
  virtual bool ShowsDamaged() const { return false; }
  // The decoder threads this consumer's stream should use: 0 for as many as
  // the processor has (one stream in view), 1 where many streams decode side
  // by side and each would otherwise keep its own idle helpers.
  virtual int DecoderThreads() const { return 0; }
  // The running stream's description changed in what the player depends on
  // (the stream goes on with the description it started with). Called on
  // the source's thread.
  virtual void OnStreamDescriptionChanged() {}
};

}  // namespace tolvik
