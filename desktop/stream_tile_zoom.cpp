// StreamTile's digital zoom: its input (Ctrl+wheel, pinch, drag, reset) and
// its painting, over the pure geometry of ZoomView.
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QRegion>
#include <QWheelEvent>
#include <cmath>

#include "desktop/stream_tile.h"
#include "desktop/zoom_painting.h"

namespace tolvik {
namespace {

// One notch of the wheel (120) zooms by 2^(1/4): four notches double.
constexpr double kWheelNotchesPerDoubling = 4.0;

}  // namespace

void StreamTile::ZoomAt(double factor, QPointF at) {
  const QRect view = PictureRect().isEmpty() ? rect() : PictureRect();
  if (view.isEmpty()) return;
  const ZoomRect before = zoom_.Shown();
  zoom_.ZoomAt(factor, (at.x() - view.x()) / view.width(), (at.y() - view.y()) / view.height());
  if (zoom_.Shown() == before) return;
  if (zoom_.Zoomed()) {
    setCursor(Qt::OpenHandCursor);
  } else {
    unsetCursor();
    dragFrom_.reset();
  }
  RequestCrop(picture_.get());
  update();
  emit zoomChanged(index_);
}

void StreamTile::PanBy(QPointF pixels) {
  const QRect view = PictureRect().isEmpty() ? rect() : PictureRect();
  if (view.isEmpty() || !zoom_.Zoomed()) return;
  const ZoomRect before = zoom_.Shown();
  zoom_.PanBy(pixels.x() / view.width(), pixels.y() / view.height());
  if (zoom_.Shown() == before) return;
  RequestCrop(picture_.get());
  update();
  emit zoomChanged(index_);
}

void StreamTile::ResetZoom() {
  dragFrom_.reset();
  unsetCursor();
  if (!zoom_.Zoomed()) return;
  zoom_.Reset();
  RequestCrop(picture_.get());
  update();
  emit zoomChanged(index_);
}

void StreamTile::mouseMoveEvent(QMouseEvent* event) {
  if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
    const QPointF now = event->position();
    PanBy(now - *dragFrom_);
    dragFrom_ = now;
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void StreamTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragFrom_) {
    dragFrom_.reset();
    if (zoom_.Zoomed()) setCursor(Qt::OpenHandCursor);
  }
  QWidget::mouseReleaseEvent(event);
}

void StreamTile::wheelEvent(QWheelEvent* event) {
  // Only Ctrl+wheel is the digital zoom; the plain wheel goes on to the
  // window as before.
  if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
    event->ignore();
    return;
  }
  const double notches = event->angleDelta().y() / 120.0;
  ZoomAt(std::pow(2.0, notches / kWheelNotchesPerDoubling), event->position());
  event->accept();
}

bool StreamTile::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    // A touchpad's pinch (macOS, Wayland, X11 with libinput gestures).
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      ZoomAt(1.0 + gesture->value(), gesture->position());
      return true;
    }
  } else if (event->type() == QEvent::Gesture) {
    // A touch screen's pinch.
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
        ZoomAt(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
      gestures->accept(pinch);
      return true;
    }
  }
  return QWidget::event(event);
}

QRectF StreamTile::ShownPictureArea() const {
  const QRect place = PictureRect().isEmpty() ? rect() : PictureRect();
  const double sx = double(shownSize_.width()) / std::max(1, width());
  const double sy = double(shownSize_.height()) / std::max(1, height());
  return QRectF(place.x() * sx, place.y() * sy, place.width() * sx, place.height() * sy);
}

QRect StreamTile::ZoomInset() const {
  const QRect place = PictureRect().isEmpty() ? rect() : PictureRect();
  return ZoomInsetRect(rect(), QRectF(place));
}

void StreamTile::RequestCrop(TilePicture* picture) const {
  if (!picture) return;
  const QRect inset = ZoomInset();
  picture->SetCrop(zoom_.Zoomed() ? CropOf(zoom_.Shown()) : PictureCrop{}, inset.width(),
                   inset.height());
}

PictureCrop StreamTile::CropOf(const ZoomRect& part) {
  return PictureCrop{part.x, part.y, part.width, part.height};
}

bool StreamTile::ShowsCrop(const PictureCrop& crop, const QSize& inset) const {
  return shown_ && shown_->crop == crop &&
         (crop.Whole() ||
          (shown_->insetWidth == inset.width() && shown_->insetHeight == inset.height()));
}

void StreamTile::FollowCrop() {
  // The play thread makes each picture at the crop asked for; a crop
  // changed since the newest picture is made again from it here.
  const PictureCrop want = zoom_.Zoomed() ? CropOf(zoom_.Shown()) : PictureCrop{};
  const QRect inset = ZoomInset();
  if (!shown_ || !picture_ || ShowsCrop(want, inset.size())) return;
  if (auto again = picture_->Render(want, inset.width(), inset.height()))
    SetShown(std::move(again), QSize(picture_->Width(), picture_->Height()));
}

void StreamTile::PaintZoomed(QPainter& painter) {
  const QRect inset = ZoomInset();
  if (ShowsCrop(CropOf(zoom_.Shown()), inset.size()) || !shown_->crop.Whole()) {
    // The shown part, already at the tile's size: drawn unscaled, as an
    // unzoomed picture is (a crop not yet followed stays until the next
    // picture).
    painter.setRenderHint(QPainter::SmoothPixmapTransform, shownSize_ != DevicePictureSize());
    painter.drawImage(rect(), drawn_);
    if (shown_->insetWidth == inset.width() && shown_->insetHeight == inset.height()) {
      const QImage thumbnail(reinterpret_cast<const uchar*>(shown_->inset.data()), inset.width(),
                             inset.height(), inset.width() * 4, QImage::Format_RGB32);
      PaintZoomInset(painter, thumbnail, inset, zoom_);
    }
    return;
  }
  // A whole picture (the first after zooming, or one of a size the crop
  // cannot be made at): its shown part scaled here.
  const QRect target = PictureRect().isEmpty() ? rect() : PictureRect();
  if (target != rect()) {
    for (const QRect& band : QRegion(rect()).subtracted(QRegion(target)))
      painter.fillRect(band, Qt::black);
  }
  const qreal ratio = devicePixelRatioF();
  const QSize size(std::max(1, static_cast<int>(target.width() * ratio)),
                   std::max(1, static_cast<int>(target.height() * ratio)));
  const QRectF area = ShownPictureArea();
  if (zoomedFrom_ != picturesShown_ || zoomedPart_ != zoom_.Shown() || zoomed_.size() != size ||
      zoomInset_.size() != inset.size()) {
    if (zoomed_.size() != size) zoomed_ = QImage(size, QImage::Format_RGB32);
    if (zoomInset_.size() != inset.size()) zoomInset_ = QImage(inset.size(), QImage::Format_RGB32);
    ScaleShownPart(shown_->pixels.data(), shownSize_, area, zoom_.Shown(), &zoomed_);
    ScaleShownPart(shown_->pixels.data(), shownSize_, area, ZoomRect{}, &zoomInset_);
    zoomedFrom_ = picturesShown_;
    zoomedPart_ = zoom_.Shown();
  }
  painter.drawImage(target, zoomed_);
  PaintZoomInset(painter, zoomInset_, inset, zoom_);
}

}  // namespace tolvik
