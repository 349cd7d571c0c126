// Drawing a zoomed tile: the shown part of the tile's picture scaled once,
// each screen pixel from its nearest picture pixel, into a screen-sized
// picture that is then drawn unscaled; and a small inset in the bottom right
// corner with the whole picture and a frame around the part shown.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>

#include "desktop/zoom_view.h"

namespace tolvik {

// Fills `out` (RGB32, of the size it has) with the part `part` of the
// camera's picture, which lies at `area` (pixels) in `picture` (`size`,
// RGB565 or RGB32 rows without padding).
void ScaleShownPart(const uint16_t* picture, QSize size, const QRectF& area, const ZoomRect& part,
                    QImage* out);
void ScaleShownPart(const uint32_t* picture, QSize size, const QRectF& area, const ZoomRect& part,
                    QImage* out);

// Where the inset lies in a tile of `tile` for a picture of `area`'s shape.
QRect ZoomInsetRect(const QRect& tile, const QRectF& area);

// The inset at `inset`: `thumbnail` (the whole picture at the inset's size),
// the shown part framed, the zoom factor above it.
void PaintZoomInset(QPainter& painter, const QImage& thumbnail, const QRect& inset,
                    const ZoomView& zoom);

}  // namespace tolvik
