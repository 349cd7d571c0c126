// Drawing a zoomed tile: the shown part of the tile's picture scaled once
// onto the picture's place, and a small inset in the bottom right corner
// with the whole picture and a frame around the part shown.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include "desktop/zoom_view.h"

namespace tolvik {

// `picture` is the tile's picture (device pixels) with the camera's picture
// at `area` in it (black bands around); it is drawn onto `target` (widget
// coordinates) as `zoom` says. The tile's rest (`tile` less `target`) is black.
void PaintZoomedPicture(QPainter& painter, const QImage& picture, const QRectF& area,
                        const QRect& target, const QRect& tile, const ZoomView& zoom);

// The inset: the whole picture, small, with the shown part framed, and the
// zoom factor beside it.
void PaintZoomInset(QPainter& painter, const QImage& picture, const QRectF& area,
                    const QRect& tile, const ZoomView& zoom);

// Where the inset lies in a tile of `tile` for a picture of `area`'s shape.
QRect ZoomInsetRect(const QRect& tile, const QRectF& area);

}  // namespace tolvik
