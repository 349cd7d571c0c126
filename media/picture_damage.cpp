#include "media/picture_damage.h"

namespace tolvik {

bool PictureDamage::BeforeUnit(bool lost, const UnitRecovery& unit) {
  if (unit.startsAfresh && unit.sliceLayout != 0) {
    if (!lost) {
      keyLayout_ = unit.sliceLayout;
    } else if (unit.sliceLayout == keyLayout_) {
      lost = false;
    }
  }
  if (unit.startsAfresh) {
    // A CRA cuts off what came before only for the pictures after it in
    // output order; its RASL pictures refer back across it.
    afterCleanRandomAccess_ = damaged_ && unit.cleanRandomAccess;
    damaged_ = false;
    framesToRecovery_ = -1;
  } else if (damaged_ && unit.recoveryFrames >= 0 && framesToRecovery_ < 0) {
    framesToRecovery_ = unit.recoveryFrames;
  }
  if (damaged_ && framesToRecovery_ >= 0) {
    if (framesToRecovery_ == 0) {
      damaged_ = false;
      framesToRecovery_ = -1;
    } else {
      --framesToRecovery_;
    }
  }
  if (lost) {
    damaged_ = true;
    framesToRecovery_ = -1;
    afterCleanRandomAccess_ = false;
  }
  return damaged_ || (afterCleanRandomAccess_ && unit.skippedLeading);
}

void PictureDamage::DecoderDamage() {
  damaged_ = true;
  framesToRecovery_ = -1;
}

}  // namespace tolvik
