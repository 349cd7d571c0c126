// JPEG compression into memory with libjpeg's classic interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvik {

constexpr int kSnapshotQuality = 80;

// Compresses width x height pixels (colour 1: RGB rows of width x 3 bytes;
// colour 0: greyscale rows of width bytes) at the given quality. The output
// holds the stream and grows when it is too small; size is the number of
// bytes written. 1 on success, 0 when the input is missing or empty or the
// library reported an error (size then tells how far it got).
int CompressJpeg(const uint8_t* pixels, std::vector<uint8_t>& output, size_t& size, int width,
                 int height, int colour, int quality);

}  // namespace tolvik
