// The view that turns queued frames into pictures: the video player thread
// hands it every frame, and the decoder tells it when the picture size may
// have changed. The player context points to the one in use.
#pragma once

#include <cstdint>

namespace tolvik {

class PresentingView {
 public:
  virtual ~PresentingView() = default;
  // Decodes and draws one compressed frame (an H.264 access unit). Called on
  // the video player thread.
  virtual void PresentFrame(const uint8_t* data, int length) = 0;
  // The decoded picture size may have changed: called by the decoder when it
  // opens and when the size changes, on the thread that presents. Returns 1.
  virtual int OnPictureGeometry() = 0;
};

}  // namespace tolvik
