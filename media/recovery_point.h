// What an access unit says about the pictures that follow it: whether decoding
// can start afresh with it (an H.264 IDR picture, an H.265 IRAP picture, any
// JPEG picture), whether it carries an H.264 recovery point (SEI payload 6:
// pictures are whole again a given number of frames later), and whether it
// is an H.265 picture that may refer to pictures before the last CRA (RASL).
#pragma once

#include <cstdint>

#include "protocol/stream_types.h"

namespace tolvik {

struct UnitRecovery {
  bool startsAfresh = false;    // IDR / IRAP / JPEG: refers to no earlier picture
  bool cleanRandomAccess = false;  // an H.265 CRA (its RASL pictures refer back)
  bool skippedLeading = false;  // an H.265 RASL picture
  int recoveryFrames = -1;      // H.264 recovery point: frames until whole; -1 none
  // The picture's slices (H.264: each slice's first macroblock; H.265: the
  // slice segments), folded into one number; 0 for none. Units lose whole
  // NAL units on the way (a depayloader drops a fragmented one that misses
  // a piece), so a key frame with the slice layout of the last whole key
  // frame lacks no picture data, whatever else it lost (parameter sets, SEI).
  uint64_t sliceLayout = 0;
};

UnitRecovery ClassifyUnit(VideoCodec codec, const uint8_t* data, int length);

}  // namespace tolvik
