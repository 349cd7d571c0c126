// One line of text as coverage (0-255 per pixel), rendered once per text,
// font, block size and alignment and kept, so that text drawn over every
// picture of a video (a tile's camera name) costs a blend instead of a layout
// and a rasterisation. Window thread only.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <map>
#include <tuple>

#include "platform/window.h"

namespace tolvik {

class TextCoverageCache {
 public:
  // The coverage (Format_Alpha8, width x height) of `text` drawn as
  // QtWindow::DrawText draws it (vertically centred, one line).
  const QImage& Coverage(const QString& text, const QFont& font, Qt::Alignment align, int width,
                         int height);

 private:
  using Key = std::tuple<QString, QString, int, int, int>;
  // Texts that change (a clock) must not make the cache grow without end.
  static constexpr size_t kMostEntries = 64;
  std::map<Key, QImage> entries_;
};

// Blends `colour` into a w x h block of RGB565 pixels (stride in pixels)
// where the coverage says, each 5- or 6-bit field widened to 8 bits, mixed
// and truncated back.
void BlendCoverage(uint16_t* pixels, int stride, const QImage& coverage, Colour colour);

}  // namespace tolvik
