/*
 * Renders a line of text once as an 8-bit coverage mask and blends such masks into RGB565 pixels.
 * Masks are keyed by text, font key, alignment and block size. A reference returned by Coverage
 * stays valid only until a later call clears the whole map at 64 entries.
 */
#include "platform/qt/text_coverage.h"

#include <QPainter>

namespace tolvik {

const QImage& TextCoverageCache::Coverage(const QString& text, const QFont& font,
                                          Qt::Alignment align, int width, int height) {
  Key key{text, font.key(), static_cast<int>(align), width, height};
  auto found = entries_.find(key);
  if (found != entries_.end()) return found->second;
  // Clearing everything, rather than evicting one entry, keeps the map bounded with no use
  // tracking.
  if (entries_.size() >= kMostEntries) entries_.clear();
  QImage coverage(width, height, QImage::Format_Alpha8);
  coverage.fill(0);
  {
    QPainter painter(&coverage);
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(font);
    painter.drawText(QRect(0, 0, width, height), align | Qt::TextSingleLine, text);
  }
  return entries_.emplace(std::move(key), std::move(coverage)).first->second;
}

void BlendCoverage(uint16_t* pixels, int stride, const QImage& coverage, Colour colour) {
  const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  for (int y = 0; y < coverage.height(); ++y) {
    const uchar* alpha = coverage.constScanLine(y);
    uint16_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < coverage.width(); ++x) {
      const uint32_t a = alpha[x];
      if (a == 0) continue;
      const uint16_t p = row[x];
      const uint32_t pr = ((p >> 11) & 0x1F) << 3 | ((p >> 13) & 0x07);
      const uint32_t pg = ((p >> 5) & 0x3F) << 2 | ((p >> 9) & 0x03);
      const uint32_t pb = (p & 0x1F) << 3 | ((p >> 2) & 0x07);
      // Rounded mix on widened fields. With a=255 the result is exactly the colour; with a=128,
      // pr=0 and r=255 it gives (32640+127)/255=128. It is then truncated to 5 or 6 bits by the
      // shifts below.
      const uint32_t nr = (pr * (255 - a) + r * a + 127) / 255;
      const uint32_t ng = (pg * (255 - a) + g * a + 127) / 255;
      const uint32_t nb = (pb * (255 - a) + b * a + 127) / 255;
      row[x] = static_cast<uint16_t>((nr >> 3) << 11 | (ng >> 2) << 5 | (nb >> 3));
    }
  }
}

}  // namespace tolvik
