#include "media/decode_stage.h"

namespace tolvik {

void DecodeStage::SetGeometry(int width, int height) {
  width_.store(width);
  height_.store(height);
  consumer_.OnPictureGeometry(width, height);
}

uint32_t DecodeStage::PictureStamp() const {
  const uint64_t back = static_cast<uint64_t>(decoder_.PictureUnitsBack());
  if (back >= kRecentStamps || back >= decoded_) return 0;
  return recentStamps_[(decoded_ - 1 - back) % kRecentStamps];
}

int64_t DecodeStage::PictureArrival() const {
  const uint64_t back = static_cast<uint64_t>(decoder_.PictureUnitsBack());
  if (back >= kRecentStamps || back >= decoded_) return 0;
  return recentArrivals_[(decoded_ - 1 - back) % kRecentStamps];
}

void DecodeStage::StartStream(const SystemPacket& stream) {
  stream_ = stream;
  decoded_ = 0;
  decoder_.SetCodec(stream.codec);
  decoder_.SetThreads(consumer_.DecoderThreads());
  decoder_.CloseForNewStream();
  seenGeometryChanges_ = decoder_.GeometryChanges();
  SetGeometry(stream.width, stream.height);
}

void DecodeStage::RememberStamp(uint32_t timeStamp, int64_t arrivalUs) {
  recentStamps_[decoded_ % kRecentStamps] = timeStamp;
  recentArrivals_[decoded_ % kRecentStamps] = arrivalUs;
  ++decoded_;
}

void DecodeStage::CatchUpFrame(const FrameUnit& frame) {
  RememberStamp(frame.timeStamp, frame.arrivalUs);
  // Decoded without taking the picture out; the picture size is looked at
  // again with the next frame handed on.
  decoder_.DecodeOnly(frame.data, frame.length, frame.buffer);
}

void DecodeStage::PresentFrame(const FrameUnit& frame) {
  const uint32_t timeStamp = frame.timeStamp;
  RememberStamp(timeStamp, frame.arrivalUs);
  decoder_.DecodePicture(frame.data, frame.length, frame.buffer);
  if (decoder_.GeometryChanges() != seenGeometryChanges_) {
    seenGeometryChanges_ = decoder_.GeometryChanges();
    if (decoder_.PictureWidth() > 0 && decoder_.PictureHeight() > 0) {
      SetGeometry(decoder_.PictureWidth(), decoder_.PictureHeight());
    } else {
      consumer_.OnPictureGeometry(width_.load(), height_.load());
    }
  }
  const uint32_t pictureStamp = decoder_.HasPicture() ? PictureStamp() : timeStamp;
  const int64_t arrivalUs = decoder_.HasPicture() ? PictureArrival() : frame.arrivalUs;
  consumer_.OnFrame(DecodedFrame{decoder_, pictureStamp, frame.data, frame.length, timeStamp, stream_,
                                 width_.load(), height_.load(), arrivalUs});
}

}  // namespace tolvik
