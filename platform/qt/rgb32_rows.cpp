#include "platform/qt/rgb32_rows.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include "platform/image.h"

namespace tolvik {

void ExpandRgb565Row(const uint16_t* in, uint32_t* out, int count) {
  // Simple enough for the compiler to do many pixels per instruction (the
  // file is built with vectorisation on).
  for (int i = 0; i < count; ++i) {
    const uint32_t c = in[i];
    out[i] = 0xFF000000u | ((c << 8) & 0xF80000u) | ((c << 3) & 0x70000u) | ((c << 5) & 0xFC00u) |
             ((c >> 1) & 0x300u) | ((c << 3) & 0xF8u) | ((c >> 2) & 0x7u);
  }
}

bool WriteRgb565Direct(QPainter& painter, const Rgb565Image& image, const QRect& source) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  auto* target = static_cast<QImage*>(device);
  const QImage::Format format = target->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
      format != QImage::Format_ARGB32) {
    return false;
  }
  // The painter's scale (a high-density screen's ratio) does not matter:
  // `source` is already in the raster's pixels, placed at the painter's origin.
  const QTransform transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxScale || transform.m11() <= 0 ||
      transform.m11() != transform.m22()) {
    return false;
  }
  const QRect area = source & QRect(0, 0, image.Width(), image.Height());
  const QRect placed = area.translated(static_cast<int>(transform.dx()),
                                       static_cast<int>(transform.dy()));
  if (area.isEmpty() || !target->rect().contains(placed)) return false;
  // The raster engine writes through the bits it took when painting began;
  // so does this (scanLine would detach the image from the backing store).
  auto* bits = const_cast<uchar*>(target->constBits());
  const qsizetype stride = target->bytesPerLine();
  for (int row = 0; row < area.height(); ++row) {
    auto* out = reinterpret_cast<uint32_t*>(bits + (placed.top() + row) * stride) + placed.left();
    ExpandRgb565Row(image.Row(area.top() + row) + area.left(), out, area.width());
  }
  return true;
}

}  // namespace tolvik
