#include "media/yuv_converter.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

#include "media/yuv_rows.h"

namespace tolvik {
namespace {

constexpr int kClampLow = -384;
constexpr int kClampSize = 1024;

uint8_t g_clamp[kClampSize];

// The lookup table is shared by every stream's decoder: it is built once
// under the lock and published through the atomic pointer, and stays until
// FreeConverterTables (which no decoder calls while streams may run).
std::mutex g_lutMutex;
std::unique_ptr<uint16_t[]> g_lutStorage;
std::atomic<const uint16_t*> g_lut{nullptr};

void BuildClampTable() {
  for (int i = 0; i < kClampSize; ++i) {
    int index = i + kClampLow;
    g_clamp[i] = static_cast<uint8_t>(index < 0 ? 0 : (index > 255 ? 255 : index));
  }
}

// Built once at start-up and never written again, so that every thread reads
// it without a lock.
const bool g_clampReady = (BuildClampTable(), true);

inline int Clamp(int index) { return g_clamp[index - kClampLow]; }

// Works in row pairs, which share their chroma rows, with the fixed-point
// row converter: the same values as the lookup table, computed many pixels
// at a time instead of one table load per pixel.
void Convert16(uint16_t* out, const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane,
               int width, int height, int outStride, int yStride, int uvStride) {
  if (!out || !yPlane || !uPlane || !vPlane) return;
  const int blocksX = width / 2;
  const int blocksY = height / 2;
  auto* outBytes = reinterpret_cast<uint8_t*>(out);
  for (int r = 0; r < blocksY; ++r) {
    const uint8_t* y0 = yPlane + static_cast<std::ptrdiff_t>(2 * r) * yStride;
    const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(r) * uvStride;
    auto* o0 =
        reinterpret_cast<uint16_t*>(outBytes + static_cast<std::ptrdiff_t>(2 * r) * outStride);
    auto* o1 =
        reinterpret_cast<uint16_t*>(outBytes + static_cast<std::ptrdiff_t>(2 * r + 1) * outStride);
    ConvertRowPairRgb565(y0, y0 + yStride, uPlane + chroma, vPlane + chroma, o0, o1, blocksX);
  }
}

bool BuildLut() {
  std::unique_ptr<uint16_t[]> lut(new (std::nothrow) uint16_t[kLutEntries]);
  if (!lut) return false;
  for (int v = 0; v < 64; ++v) {
    for (int u = 0; u < 64; ++u) {
      uint16_t* row = lut.get() + (v << 12) + (u << 6);
      for (int y = 0; y < 64; ++y) row[y] = ComputeLutEntry(y, u, v);
    }
  }
  g_lut.store(lut.get(), std::memory_order_release);
  g_lutStorage = std::move(lut);
  return true;
}

}  // namespace

uint8_t ClampValue(int index) {
  if (index < kClampLow) return 0;
  if (index >= kClampLow + kClampSize) return 255;
  return static_cast<uint8_t>(Clamp(index));
}

// All intermediate values stay within -384..639, so every lookup is inside the
// clamp table.
uint16_t ComputeLutEntry(int y6, int u6, int v6) {
  const int Y = 4 * y6;
  const int U = 4 * u6;
  const int V = 4 * v6;
  const int r = (1000 * Y + 1371 * (V - 128)) / 1000;
  const int g = (1000 * Y - 336 * U - 698 * V + 132352) / 1000;
  const int b = (1000 * Y + 1732 * (U - 128)) / 1000;
  return static_cast<uint16_t>(((Clamp(r) >> 3) << 11) | ((Clamp(g) >> 2) << 5) | (Clamp(b) >> 3));
}

YuvConverter SelectConverter(int depth, int order) {
  if (depth != 16 || order != 0) return nullptr;
  (void)g_clampReady;
  std::lock_guard<std::mutex> lock(g_lutMutex);
  if (!g_lut.load(std::memory_order_relaxed) && !BuildLut()) return nullptr;
  return &Convert16;
}

void FreeConverterTables() {
  std::lock_guard<std::mutex> lock(g_lutMutex);
  g_lut.store(nullptr, std::memory_order_release);
  g_lutStorage.reset();
}

const uint16_t* ConverterLut() { return g_lut.load(std::memory_order_acquire); }

}  // namespace tolvik
