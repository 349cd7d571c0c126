#include "desktop/zoom_painting.h"

#include <QRegion>
#include <algorithm>

namespace tolvik {

void PaintZoomedPicture(QPainter& painter, const QImage& picture, const QRectF& area,
                        const QRect& target, const QRect& tile, const ZoomView& zoom) {
  if (target != tile) {
    for (const QRect& band : QRegion(tile).subtracted(QRegion(target)))
      painter.fillRect(band, Qt::black);
  }
  const ZoomRect shown = zoom.Shown();
  const QRectF source(area.x() + shown.x * area.width(), area.y() + shown.y * area.height(),
                      shown.width * area.width(), shown.height * area.height());
  // One scaling, from the shown part of the picture straight to the screen.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(target), picture, source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QRect ZoomInsetRect(const QRect& tile, const QRectF& area) {
  const int width = std::clamp(tile.width() / 6, 48, 200);
  const int height =
      area.width() > 0 ? static_cast<int>(width * area.height() / area.width()) : width * 9 / 16;
  return QRect(tile.right() - 8 - width, tile.bottom() - 8 - height, width, height);
}

void PaintZoomInset(QPainter& painter, const QImage& picture, const QRectF& area,
                    const QRect& tile, const ZoomView& zoom) {
  const QRect inset = ZoomInsetRect(tile, area);
  // A small copy of the whole picture, unsmoothed: it only shows where one is.
  painter.drawImage(QRectF(inset), picture, area);
  painter.fillRect(inset, QColor(0, 0, 0, 90));
  painter.setPen(QPen(QColor(200, 200, 205), 1));
  painter.drawRect(inset.adjusted(0, 0, -1, -1));
  const ZoomRect shown = zoom.Shown();
  const QRectF part(inset.x() + shown.x * inset.width(), inset.y() + shown.y * inset.height(),
                    std::max(2.0, shown.width * inset.width()),
                    std::max(2.0, shown.height * inset.height()));
  painter.setPen(QPen(QColor(255, 200, 60), 2));
  painter.drawRect(part);
  const QString factor = QString::number(zoom.Scale(), 'f', 1) + QStringLiteral("\u00D7");
  const QFontMetrics metrics(painter.font());
  const QRect label(inset.left(), inset.top() - metrics.height() - 6,
                    metrics.horizontalAdvance(factor) + 10, metrics.height() + 4);
  painter.fillRect(label, QColor(0, 0, 0, 150));
  painter.setPen(QColor(240, 240, 240));
  painter.drawText(label, Qt::AlignCenter, factor);
}

}  // namespace tolvik
