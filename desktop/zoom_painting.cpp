/*
 * Scales the shown part of a camera picture into a screen-sized RGB32 image by nearest-pixel
 * sampling, and draws a corner inset with the whole picture, a frame around the shown part and the
 * zoom factor. Both ScaleShownPart overloads feed one template, Scale, which builds per-column and
 * per-row source index tables with NearestMap and then fills the output row by row, converting
 * each pixel with the matching Rgb32Of. ZoomInsetRect sizes the inset from the tile and the
 * picture's shape, and PaintZoomInset draws into it using ZoomView::Shown for the frame.
 */
#include "desktop/zoom_painting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tolvik {
namespace {

// Converts RGB565 to opaque RGB32 by widening each field and repeating its top bits in the low
// bits: 5-bit 31 becomes 31<<3 | 31>>2 = 255 and 0 stays 0, so full white and black come out
// exact.
inline uint32_t Rgb32Of(uint16_t p) {
  const uint32_t r = (p >> 11) & 0x1f, g = (p >> 5) & 0x3f, b = p & 0x1f;
  return 0xff000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
// RGB32 sources only gain an opaque alpha: the OR forces the top byte to 0xff whatever the source
// held.
inline uint32_t Rgb32Of(uint32_t p) { return 0xff000000u | p; }

// The source pixel (column or row) nearest to the centre of each of `count`
// output pixels spread over [from, from + span) of a source of `limit` pixels.
std::vector<int> NearestMap(int count, double from, double span, int low, int high) {
  std::vector<int> map(count);
  for (int i = 0; i < count; ++i) {
    // Samples at each output pixel's centre: count 4, from 0 and span 2 give floor of 0.25, 0.75,
    // 1.25 and 1.75, that is 0, 0, 1, 1; clamping to [low, high] keeps every index inside the
    // picture.
    const int at = static_cast<int>(std::floor(from + (i + 0.5) * span / count));
    map[i] = std::clamp(at, low, high);
  }
  return map;
}

template <typename Pixel>
void Scale(const Pixel* picture, QSize size, const QRectF& area, const ZoomRect& part,
           QImage* out) {
  const int width = out->width(), height = out->height();
  // For an empty output or picture, nothing is drawn and out keeps its earlier contents.
  if (width <= 0 || height <= 0 || size.isEmpty()) return;
  // Only the overlap of area with the tile picture is sampled, so the index tables can never point
  // outside the buffer.
  const QRectF inside = area.intersected(QRectF(0, 0, size.width(), size.height()));
  if (inside.isEmpty()) return;
  const int left = static_cast<int>(inside.left()), top = static_cast<int>(inside.top());
  // right and bottom are the last pixels the overlap touches: an overlap ending at 8.0 gives ceil
  // 8 minus 1 = 7; max keeps them no smaller than left and top when the overlap is a thin sliver.
  const int right = std::max(left, static_cast<int>(std::ceil(inside.right())) - 1);
  const int bottom = std::max(top, static_cast<int>(std::ceil(inside.bottom())) - 1);
  // The part, given in fractions of the camera picture, is placed in tile-picture pixels: with
  // area (0, 1, 8, 2), part x 0.5 and width 0.5, the columns start at 4 and span 4 pixels.
  const std::vector<int> columns =
      NearestMap(width, area.x() + part.x * area.width(), part.width * area.width(), left, right);
  const std::vector<int> rows = NearestMap(height, area.y() + part.y * area.height(),
                                           part.height * area.height(), top, bottom);
  // A source row is made once; the output rows that take the same source
  // row (most of them, enlarged) copy the one made.
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(out->scanLine(y));
    // With a positive part height the row table never decreases, so equal source rows come in runs
    // and comparing with the previous row is enough.
    if (y > 0 && rows[y] == rows[y - 1]) {
      std::memcpy(line, out->constScanLine(y - 1), width * sizeof(uint32_t));
      continue;
    }
    // Rows are unpadded, so source row r starts r * size.width() pixels into the buffer.
    const Pixel* source = picture + static_cast<size_t>(rows[y]) * size.width();
    for (int x = 0; x < width; ++x) line[x] = Rgb32Of(source[columns[x]]);
  }
}

}  // namespace

void ScaleShownPart(const uint16_t* picture, QSize size, const QRectF& area, const ZoomRect& part,
                    QImage* out) {
  Scale(picture, size, area, part, out);
}

void ScaleShownPart(const uint32_t* picture, QSize size, const QRectF& area, const ZoomRect& part,
                    QImage* out) {
  Scale(picture, size, area, part, out);
}

QRect ZoomInsetRect(const QRect& tile, const QRectF& area) {
  // The inset is a sixth of the tile's width, kept within 48..200 pixels: a 600-wide tile gives
  // 100, a 1920-wide tile gives 200.
  const int width = std::clamp(tile.width() / 6, 48, 200);
  // The height follows the picture's shape (a 16:9 area with width 160 gives 90); an area of zero
  // width falls back to 16:9.
  const int height =
      area.width() > 0 ? static_cast<int>(width * area.height() / area.width()) : width * 9 / 16;
  // Placed 8 pixels in from the tile's right and bottom edges.
  return QRect(tile.right() - 8 - width, tile.bottom() - 8 - height, width, height);
}

void PaintZoomInset(QPainter& painter, const QImage& thumbnail, const QRect& inset,
                    const ZoomView& zoom) {
  // The thumbnail is drawn unscaled at the inset's corner, so it must already be the inset's size;
  // the translucent black fill then dims it under the frames.
  painter.drawImage(inset.topLeft(), thumbnail);
  painter.fillRect(inset, QColor(0, 0, 0, 90));
  painter.setPen(QPen(QColor(200, 200, 205), 1));
  painter.drawRect(inset.adjusted(0, 0, -1, -1));
  const ZoomRect shown = zoom.Shown();
  // Each side of the frame is at least 2 pixels, so it stays visible however small the shown part
  // is.
  const QRectF part(inset.x() + shown.x * inset.width(), inset.y() + shown.y * inset.height(),
                    std::max(2.0, shown.width * inset.width()),
                    std::max(2.0, shown.height * inset.height()));
  painter.setPen(QPen(QColor(255, 200, 60), 2));
  painter.drawRect(part);
  // One decimal, so a 2x zoom reads as 2.0 followed by a multiplication sign.
  const QString factor = QString::number(zoom.Scale(), 'f', 1) + QStringLiteral("\u00D7");
  const QFontMetrics metrics(painter.font());
  // The label sits above the inset's top edge, 10 pixels wider than the text to leave 5 pixels on
  // each side.
  const QRect label(inset.left(), inset.top() - metrics.height() - 6,
                    metrics.horizontalAdvance(factor) + 10, metrics.height() + 4);
  painter.fillRect(label, QColor(0, 0, 0, 150));
  painter.setPen(QColor(240, 240, 240));
  painter.drawText(label, Qt::AlignCenter, factor);
}

}  // namespace tolvik
