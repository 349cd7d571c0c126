// FNV-1a, the 64-bit form: a short, stable, non-cryptographic hash for names
// and keys. Continue a running hash by passing it back as `hash`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvik {

constexpr uint64_t kFnv1aOffset = 1469598103934665603ull;

inline uint64_t Fnv1a(const uint8_t* data, size_t size, uint64_t hash = kFnv1aOffset) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace tolvik
