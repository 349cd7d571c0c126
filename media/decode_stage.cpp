/*
 * Decodes one frame unit at a time and hands each picture, with its time stamp, arrival time and
 * damage state, to a consumer. Three rings of kRecentStamps entries, indexed by the count of units
 * decoded, remember each unit's stamp, arrival and damage. This lets a picture that the decoder
 * emits several units late be matched to the unit it came from. StartStream comes before a
 * stream's frames: it resets the count and damage tracking and reconfigures the decoder.
 */
#include "media/decode_stage.h"

namespace tolvik {

void DecodeStage::SetGeometry(int width, int height) {
  width_.store(width);
  height_.store(height);
  consumer_.OnPictureGeometry(width, height);
}

uint32_t DecodeStage::PictureStamp() const {
  const uint64_t back = static_cast<uint64_t>(decoder_.PictureUnitsBack());
  // back counts units behind the newest one: with decoded_ = 10 and back = 2 the entry is 10 - 1 -
  // 2 = 7, the third most recent; 0 when that unit has left the ring or was never decoded.
  if (back >= kRecentStamps || back >= decoded_) return 0;
  return recentStamps_[(decoded_ - 1 - back) % kRecentStamps];
}

int64_t DecodeStage::PictureArrival() const {
  const uint64_t back = static_cast<uint64_t>(decoder_.PictureUnitsBack());
  if (back >= kRecentStamps || back >= decoded_) return 0;
  return recentArrivals_[(decoded_ - 1 - back) % kRecentStamps];
}

bool DecodeStage::Decode(const FrameUnit& frame, bool decodeOnly) {
  const bool unitDamaged =
      damage_.BeforeUnit(frame.lost, ClassifyUnit(stream_.codec, frame.data, frame.length));
  const int result = decodeOnly ? decoder_.DecodeOnly(frame.data, frame.length, frame.buffer)
                                : decoder_.DecodePicture(frame.data, frame.length, frame.buffer);
  // The library's own report, or a failed decoder (it reopens and waits for
  // a key frame): what follows is damaged too.
  const bool reported = result == 0 || decoder_.PictureDamaged();
  if (reported) damage_.DecoderDamage();
  // Recorded after decoding but before PictureUnitsBack is read, so back 0 refers to this unit.
  RememberStamp(frame.timeStamp, frame.arrivalUs, unitDamaged);
  if (decodeOnly || !decoder_.HasPicture()) return false;
  // With B-frames the picture is an earlier unit's: that unit's damage counts.
  const uint64_t back = static_cast<uint64_t>(decoder_.PictureUnitsBack());
  const bool pictureUnitDamaged =
      back < kRecentStamps && back < decoded_ ? recentDamage_[(decoded_ - 1 - back) % kRecentStamps]
                                              : unitDamaged;
  return pictureUnitDamaged || reported;
}

void DecodeStage::StartStream(const SystemPacket& stream) {
  stream_ = stream;
  decoded_ = 0;
  damage_.Reset();
  decoder_.SetCodec(stream.codec);
  decoder_.SetThreads(consumer_.DecoderThreads());
  decoder_.CloseForNewStream();
  // Taken after the decoder is closed, so only changes counted afterwards make PresentFrame report
  // a new size.
  seenGeometryChanges_ = decoder_.GeometryChanges();
  SetGeometry(stream.width, stream.height);
}

void DecodeStage::RememberStamp(uint32_t timeStamp, int64_t arrivalUs, bool damaged) {
  recentStamps_[decoded_ % kRecentStamps] = timeStamp;
  recentArrivals_[decoded_ % kRecentStamps] = arrivalUs;
  recentDamage_[decoded_ % kRecentStamps] = damaged;
  ++decoded_;
}

void DecodeStage::CatchUpFrame(const FrameUnit& frame) {
  // Decoded without taking the picture out; the picture size is looked at
  // again with the next frame handed on.
  Decode(frame, true);
}

void DecodeStage::PresentFrame(const FrameUnit& frame) {
  const uint32_t timeStamp = frame.timeStamp;
  const bool damaged = Decode(frame, false);
  if (decoder_.GeometryChanges() != seenGeometryChanges_) {
    seenGeometryChanges_ = decoder_.GeometryChanges();
    if (decoder_.PictureWidth() > 0 && decoder_.PictureHeight() > 0) {
      SetGeometry(decoder_.PictureWidth(), decoder_.PictureHeight());
    } else {
      // The decoder counted a change but reports no usable size, so the last known size is
      // reported again.
      consumer_.OnPictureGeometry(width_.load(), height_.load());
    }
  }
  const uint32_t pictureStamp = decoder_.HasPicture() ? PictureStamp() : timeStamp;
  const int64_t arrivalUs = decoder_.HasPicture() ? PictureArrival() : frame.arrivalUs;
  const DecodedFrame decoded{decoder_, pictureStamp, frame.data, frame.length, timeStamp, stream_,
                             width_.load(), height_.load(), arrivalUs};
  if (damaged && !consumer_.ShowsDamaged()) {
    // Damaged pictures the consumer won't show are counted and go to OnHeldBack instead of
    // OnFrame.
    heldBack_.fetch_add(1, std::memory_order_relaxed);
    consumer_.OnHeldBack(decoded);
    return;
  }
  consumer_.OnFrame(decoded);
}

}  // namespace tolvik
