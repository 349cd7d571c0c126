// Tells which decoded pictures are damaged: decoded from a unit that lacks
// data (the source saw packets lost at or before it), or referring, directly
// or through others, to such a picture. The rule is the plain sound one:
// once a loss is seen (or the decoder reports a picture concealed, missing a
// reference or failed), every picture is damaged until a unit that starts
// afresh (an IDR or IRAP picture, any JPEG) or an H.264 recovery point's
// picture is whole again. After an H.265 CRA that ended damage, its RASL
// pictures (which refer to pictures before it) stay damaged. A key frame that
// lost something but has every slice the last whole key frame had (the loss
// was of parameter sets or SEI, which the stream repeats) is whole.
//
// One per decoder, driven on the decoding thread.
#pragma once

#include "media/recovery_point.h"

namespace tolvik {

class PictureDamage {
 public:
  // Before a unit is decoded: lost is whether the source found data missing
  // at or before it. Returns whether a picture decoded from it is damaged.
  bool BeforeUnit(bool lost, const UnitRecovery& unit);
  // The decoder reported the last unit's picture damaged or failed on it:
  // the pictures after it are damaged until the next recovery.
  void DecoderDamage();
  // Pictures are being held back for damage (until the next recovery).
  bool Damaged() const { return damaged_; }
  // A new stream: nothing is damaged.
  void Reset() { *this = PictureDamage(); }

 private:
  bool damaged_ = false;
  int framesToRecovery_ = -1;  // after a recovery point: units still damaged
  bool afterCleanRandomAccess_ = false;
  uint64_t keyLayout_ = 0;  // the slice layout of the last whole key frame
};

}  // namespace tolvik
