#include "desktop/stream_tile.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "desktop/desktop_text.h"
#include "platform/kernel.h"
#include "stream/stream_state.h"

namespace tolvik {
namespace {

// A drag of the resize handle resizes many times; the picture follows once
// the size has held this long (the old one is shown scaled meanwhile).
constexpr int kResizeSettleMs = 120;

}  // namespace

StreamTile::StreamTile(StreamHub& hub, int index, QWidget* parent)
    : QWidget(parent), hub_(hub), index_(index) {
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(32, 24);
  // A click takes the keys from the camera list: the window's keys (PTZ,
  // tile numbers) then reach it.
  setFocusPolicy(Qt::ClickFocus);
  resizeSettle_.setSingleShot(true);
  resizeSettle_.setInterval(kResizeSettleMs);
  connect(&resizeSettle_, &QTimer::timeout, this, [this] {
    if (stream_ && picture_ && DevicePictureSize() != QSize(picture_->Width(), picture_->Height()))
      RebuildPicture();
  });
}

StreamTile::~StreamTile() { DetachPicture(); }

void StreamTile::Play(const ServerRecord& login, int channel, LoginStream use) {
  StreamKey key{login, login.IsDevice() ? channel : 0, use};
  if (stream_ && stream_->Key() == key) {
    // The same stream; only the names may have changed.
    login_ = login;
    camera_ = CameraRef::Of(login, channel);
    update();
    return;
  }
  std::shared_ptr<StreamSupervisor> next = hub_.Acquire(key);
  DetachPicture();
  stream_ = std::move(next);
  rateSinceMs_ = 0;
  pictureRate_ = 0;
  login_ = login;
  channel_ = key.channel;
  use_ = use;
  camera_ = CameraRef::Of(login, channel);
  hasPicture_ = false;
  shown_.clear();
  RebuildPicture();
  RefreshStatus();
  update();
}

void StreamTile::Clear() {
  DetachPicture();
  stream_.reset();
  camera_.reset();
  login_ = {};
  hasPicture_ = false;
  shown_.clear();
  stateText_.clear();
  stale_ = false;
  update();
}

void StreamTile::SetSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

QSize StreamTile::DevicePictureSize() const {
  const qreal ratio = devicePixelRatioF();
  return QSize(std::max(1, static_cast<int>(width() * ratio)),
               std::max(1, static_cast<int>(height() * ratio)));
}

void StreamTile::RebuildPicture() {
  if (!stream_) return;
  const QSize size = DevicePictureSize();
  // The listener runs on the play thread: it only asks for one queued update.
  auto next = std::make_unique<TilePicture>(
      size.width(), size.height(),
      [this](uint32_t, int, int) {
        if (!updatePending_.exchange(true)) {
          QMetaObject::invokeMethod(this, [this] { TakePicture(); }, Qt::QueuedConnection);
        }
      },
      TileFit::kKeepAspect);
  if (picture_) next->StartFrom(*picture_);
  stream_->Pictures().Attach(next.get());
  DetachPicture();
  picture_ = std::move(next);
}

void StreamTile::DetachPicture() {
  if (picture_ && stream_) stream_->Pictures().Detach(picture_.get());
  picture_.reset();
}

void StreamTile::TakePicture() {
  updatePending_.store(false);
  if (!picture_) return;
  const TilePicture::State state = picture_->Copy(&shown_);
  if (!state.hasPicture) return;
  shownSize_ = QSize(picture_->Width(), picture_->Height());
  hasPicture_ = true;
  ++picturesShown_;
  update();
  emit pictureShown(index_);
}

void StreamTile::RefreshStatus() {
  QString text;
  bool stale = false;
  if (stream_) {
    // As on the wall: a picture that is no longer live stays up, dimmed,
    // with the time it came; a refusal for good says why instead.
    const StreamStatus status = stream_->Status();
    const int64_t now = MonotonicMs();
    const int64_t lastPictureMs = hasPicture_ ? status.lastPictureMs : 0;
    stale = IsStalePicture(status, lastPictureMs, now);
    if (stale) {
      text = ToQString(NoVideoSinceText(lastPictureMs, now));
    } else if (status.state != StreamState::kPlaying) {
      text = ToQString(StreamStatusText(status, now));
    }
  }
  MeasureRate();
  if (text != stateText_ || stale != stale_) {
    stateText_ = text;
    stale_ = stale;
    update();
    emit statusChanged(index_);
  }
}

void StreamTile::MeasureRate() {
  if (!stream_) {
    pictureRate_ = 0;
    rateSinceMs_ = 0;
    return;
  }
  // Pictures counted over at least two seconds, so one late picture does
  // not swing the figure.
  const uint64_t pictures = stream_->Status().pictures;
  const int64_t now = MonotonicMs();
  if (rateSinceMs_ == 0 || pictures < ratePictures_) {
    ratePictures_ = pictures;
    rateSinceMs_ = now;
  } else if (now - rateSinceMs_ >= 2000) {
    pictureRate_ = (pictures - ratePictures_) * 1000.0 / (now - rateSinceMs_);
    ratePictures_ = pictures;
    rateSinceMs_ = now;
  }
}

std::vector<uint16_t> StreamTile::PictureCopy(QSize* size) const {
  if (size) *size = hasPicture_ ? shownSize_ : QSize();
  return hasPicture_ ? shown_ : std::vector<uint16_t>{};
}

QRect StreamTile::PictureRect() const {
  if (!hasPicture_ || !stream_) return QRect();
  const int pw = stream_->PictureWidth();
  const int ph = stream_->PictureHeight();
  if (pw <= 0 || ph <= 0) return rect();
  const double scale = std::min(double(width()) / pw, double(height()) / ph);
  const int w = static_cast<int>(pw * scale);
  const int h = static_cast<int>(ph * scale);
  return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void StreamTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(12, 12, 14));
  if (hasPicture_ && !shown_.empty()) {
    QImage image(reinterpret_cast<const uchar*>(shown_.data()), shownSize_.width(),
                 shownSize_.height(), shownSize_.width() * 2, QImage::Format_RGB16);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, shownSize_ != DevicePictureSize());
    painter.drawImage(rect(), image);
    if (stale_) painter.fillRect(rect(), QColor(0, 0, 0, 140));
  }
  QFont font = painter.font();
  if (!stream_) {
    painter.setPen(QColor(150, 150, 155));
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                     DesktopText(u"Double-click a camera in the camera list,\nor drag it here",
                                 u"\u5728\u6444\u50CF\u673A\u5217\u8868\u4E2D\u53CC\u51FB\u6444\u50CF\u673A\uFF0C\n\u6216\u5C06\u5176\u62D6\u5230\u6B64\u5904"));
  } else {
    if (!stateText_.isEmpty()) {
      font.setPointSizeF(font.pointSizeF() * 1.1);
      painter.setFont(font);
      painter.setPen(stale_ ? QColor(255, 200, 90) : QColor(220, 220, 225));
      painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                       stateText_);
      painter.setFont(QFont());
    }
    // The camera's name on a dark band at the bottom left.
    const QString name = ToQString(CameraName(login_, channel_));
    const QFontMetrics metrics(painter.font());
    const QString shown = metrics.elidedText(name, Qt::ElideRight, std::max(0, width() - 24));
    const QRect band(4, height() - metrics.height() - 10, metrics.horizontalAdvance(shown) + 14,
                     metrics.height() + 6);
    painter.fillRect(band, QColor(0, 0, 0, 150));
    painter.setPen(QColor(235, 235, 235));
    painter.drawText(band.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
  }
  // The frame: the selected tile's in the accent colour.
  if (selected_) {
    painter.setPen(QPen(QColor(64, 156, 255), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
  } else {
    painter.setPen(QPen(QColor(48, 48, 52), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void StreamTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (stream_) resizeSettle_.start();
}

void StreamTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) emit clicked(index_);
  QWidget::mousePressEvent(event);
}

void StreamTile::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked(index_);
}

void StreamTile::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuAt(index_, event->globalPos());
}

void StreamTile::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(kCameraMimeType)) event->acceptProposedAction();
}

void StreamTile::dropEvent(QDropEvent* event) {
  const QList<QByteArray> fields = event->mimeData()->data(kCameraMimeType).split(' ');
  if (fields.size() != 2) return;
  bool rowOk = false;
  bool channelOk = false;
  const int row = fields[0].toInt(&rowOk);
  const int channel = fields[1].toInt(&channelOk);
  if (!rowOk || !channelOk) return;
  event->acceptProposedAction();
  emit cameraDropped(index_, row, channel);
}

}  // namespace tolvik
