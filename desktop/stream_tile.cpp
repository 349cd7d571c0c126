#include "desktop/stream_tile.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "desktop/desktop_text.h"
#include "platform/image.h"
#include "platform/kernel.h"
#include "stream/stream_state.h"

namespace tolvik {
namespace {

// A drag of the resize handle resizes many times; the picture follows once
// the size has held this long (the old one is shown scaled meanwhile).
constexpr int kResizeSettleMs = 120;

}  // namespace

// Hands a replay player's pictures (its thread) to the tile's picture, which
// a resize replaces (the GUI thread).
class TileReplayView final : public ReplayView {
 public:
  void SetTarget(TilePicture* target) {
    std::lock_guard<std::mutex> guard(mutex_);
    target_ = target;
  }
  void OnReplayFrame(const DecodedFrame& frame, int64_t wallMs) override {
    std::lock_guard<std::mutex> guard(mutex_);
    wallMs_.store(wallMs);
    if (target_) target_->OnFrame(frame);
  }
  int64_t WallMs() const { return wallMs_.load(); }

 private:
  std::mutex mutex_;
  TilePicture* target_ = nullptr;
  std::atomic<int64_t> wallMs_{0};
};

StreamTile::StreamTile(StreamHub& hub, int index, QWidget* parent)
    : QWidget(parent), hub_(hub), index_(index) {
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(32, 24);
  // A click takes the keys from the camera list: the window's keys (PTZ,
  // tile numbers) then reach it.
  setFocusPolicy(Qt::ClickFocus);
  grabGesture(Qt::PinchGesture);
  resizeSettle_.setSingleShot(true);
  resizeSettle_.setInterval(kResizeSettleMs);
  connect(&resizeSettle_, &QTimer::timeout, this, [this] {
    if ((stream_ || player_) && picture_ &&
        DevicePictureSize() != QSize(picture_->Width(), picture_->Height()))
      RebuildPicture();
  });
}

StreamTile::~StreamTile() {
  StopReplay();
  DropPending();
  DetachPicture();
}

void StreamTile::Play(const ServerRecord& login, int channel, LoginStream use) {
  StreamKey key{login, login.IsDevice() ? channel : 0, use};
  if (stream_ && stream_->Key() == key) {
    // The same stream; only the names may have changed. A switch under
    // way is called off.
    DropPending();
    use_ = use;
    login_ = login;
    camera_ = CameraRef::Of(login, channel);
    update();
    return;
  }
  if (pending_ && pending_->Key() == key) return;
  // Another stream of the camera shown (same login and camera, another
  // profile): the shown one keeps drawing until the next one's first picture.
  StreamKey shownCamera = key;
  if (stream_) shownCamera.use = stream_->Key().use;
  if (stream_ && hasPicture_ && !player_ && stream_->Key() == shownCamera) {
    DropPending();
    pending_ = hub_.Acquire(key);
    pendingUse_ = use;
    pendingPicture_ = MakePicture(&pendingUpdate_);
    pending_->Pictures().Attach(pendingPicture_.get());
    return;
  }
  std::shared_ptr<StreamSupervisor> next = hub_.Acquire(key);
  StopReplay();
  DropPending();
  DetachPicture();
  subWidth_ = 0;  // another camera
  stream_ = std::move(next);
  rateSinceMs_ = 0;
  pictureRate_ = 0;
  meter_.Reset();
  shownAgeMs_ = -1;
  login_ = login;
  channel_ = key.channel;
  use_ = use;
  camera_ = CameraRef::Of(login, channel);
  hasPicture_ = false;
  SetShown(nullptr, {});
  RebuildPicture();
  RefreshStatus();
  update();
}

void StreamTile::Clear() {
  StopReplay();
  DropPending();
  DetachPicture();
  stream_.reset();
  camera_.reset();
  login_ = {};
  hasPicture_ = false;
  SetShown(nullptr, {});
  meter_.Reset();
  shownAgeMs_ = -1;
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

std::unique_ptr<TilePicture> StreamTile::MakePicture(std::atomic<bool>* pending) {
  const QSize size = DevicePictureSize();
  // The listener runs on the play thread: it only marks a picture as new.
  // The GUI thread takes it on the grid's next display tick (TakeNewPictures),
  // so all tiles' pictures of one tick share one repaint.
  auto picture = std::make_unique<TilePicture>(
      size.width(), size.height(),
      [pending](uint32_t, int, int) { pending->store(true); }, TileFit::kKeepAspect,
      TilePixels::kRgb32);
  // Zoomed, only the part shown is made, at the tile's size.
  RequestCrop(picture.get());
  return picture;
}

void StreamTile::TakeNewPictures() {
  if (updatePending_.load(std::memory_order_relaxed) && updatePending_.exchange(false))
    TakePicture();
  if (pendingUpdate_.load(std::memory_order_relaxed) && pendingUpdate_.exchange(false))
    TakePendingPicture();
}

void StreamTile::DropPending() {
  if (pendingPicture_ && pending_) pending_->Pictures().Detach(pendingPicture_.get());
  pendingPicture_.reset();
  pending_.reset();
  pendingUpdate_.store(false);
}

void StreamTile::TakePendingPicture() {
  pendingUpdate_.store(false);
  if (!pendingPicture_ || !pending_) return;
  std::shared_ptr<const TileRgb32> first;
  const TilePicture::State firstState = pendingPicture_->Share(&first);
  if (!firstState.hasPicture || !first) return;
  const QSize firstSize(pendingPicture_->Width(), pendingPicture_->Height());
  // The next stream's first picture: it is shown from this repaint on, and
  // the old stream is let go.
  DetachPicture();
  stream_ = std::move(pending_);
  picture_ = std::move(pendingPicture_);
  use_ = pendingUse_;
  // The tile's own picture takes over from the pending one (whose updates
  // come here, not to TakePicture).
  RebuildPicture();
  pendingUpdate_.store(false);
  SetShown(std::move(first), firstSize);
  hasPicture_ = true;
  rateSinceMs_ = 0;
  pictureRate_ = 0;
  meter_.Reset();
  NoteShown(firstState);
  ++picturesShown_;
  RefreshStatus();
  update();
  emit pictureShown(index_);
  NoteSubWidth();
  // A picture made before a resize settled follows the tile's size.
  if (DevicePictureSize() != shownSize_) resizeSettle_.start();
}

void StreamTile::RebuildPicture() {
  if (!stream_ && !replayView_) return;
  auto next = MakePicture(&updatePending_);
  if (picture_) next->StartFrom(*picture_);
  if (replayView_) {
    replayView_->SetTarget(next.get());
  } else {
    stream_->Pictures().Attach(next.get());
  }
  DetachPicture();
  picture_ = std::move(next);
}

QString StreamTile::ReplayRefusal() const {
  if (!stream_)
    return DesktopText(u"No camera in this tile",
                       u"\u6B64\u753B\u9762\u6CA1\u6709\u6444\u50CF\u673A");
  const ReplayBuffer* buffer = stream_->Replay();
  if (!buffer) {
    return DesktopText(
        u"Replay is off (replay minutes is 0)",
        u"\u56DE\u653E\u5DF2\u5173\u95ED\uFF08\u56DE\u653E\u5206\u949F\u6570\u4E3A 0\uFF09");
  }
  if (buffer->Info().codec == ReplayCodec::kOther) {
    return DesktopText(u"Replay needs H.264 or H.265: this camera sends MJPEG",
                       u"\u56DE\u653E\u9700\u8981 H.264 \u6216 "
                       u"H.265\uFF1A\u6B64\u6444\u50CF\u673A\u53D1\u9001 MJPEG");
  }
  if (buffer->Span().Empty()) {
    return DesktopText(u"Nothing kept for replay yet",
                       u"\u5C1A\u65E0\u53EF\u56DE\u653E\u7684\u5F55\u50CF");
  }
  return {};
}

bool StreamTile::StartReplay(int64_t wallMs, bool alone) {
  if (!ReplayRefusal().isEmpty()) return false;
  if (recording_) StopReplay();  // from the recording back to the stream's buffer
  DropPending();
  if (!player_) {
    // The live pictures stop reaching the tile before the player's start.
    if (picture_) stream_->Pictures().Detach(picture_.get());
    replayView_ = std::make_unique<TileReplayView>();
    replayView_->SetTarget(picture_.get());
    player_ = std::make_unique<ReplayPlayer>(*stream_->Replay(), *replayView_, alone ? 0 : 1);
    stale_ = false;
    stateText_.clear();
  }
  player_->Seek(wallMs);
  update();
  return true;
}

bool StreamTile::PlayRecording(std::unique_ptr<OpenedRecording> recording, bool alone) {
  if (!recording) return false;
  StopReplay();
  DropPending();
  // A tile without a camera gets a picture of its own for the recording.
  if (!picture_) picture_ = MakePicture(&updatePending_);
  if (stream_) stream_->Pictures().Detach(picture_.get());
  recording_ = std::move(recording);
  replayView_ = std::make_unique<TileReplayView>();
  replayView_->SetTarget(picture_.get());
  player_ = std::make_unique<ReplayPlayer>(recording_->Buffer(), *replayView_, alone ? 0 : 1);
  stale_ = false;
  stateText_.clear();
  player_->Seek(recording_->Buffer().Span().firstWallMs);
  update();
  return true;
}

const ReplayBuffer* StreamTile::ReplaySource() const {
  if (recording_) return &recording_->Buffer();
  return stream_ ? stream_->Replay() : nullptr;
}

void StreamTile::StopReplay() {
  if (!player_) return;
  player_.reset();  // its thread ends here
  replayView_.reset();
  recording_.reset();
  replayShownWallMs_ = 0;
  if (picture_ && stream_) {
    stream_->Pictures().Attach(picture_.get());
  } else {
    // A recording in a tile without a camera: empty again.
    picture_.reset();
    hasPicture_ = false;
    SetShown(nullptr, {});
  }
  update();
}

void StreamTile::DetachPicture() {
  if (picture_ && stream_) stream_->Pictures().Detach(picture_.get());
  picture_.reset();
}

void StreamTile::TakePicture() {
  updatePending_.store(false);
  if (!picture_) return;
  std::shared_ptr<const TileRgb32> taken;
  const TilePicture::State state = picture_->Share(&taken);
  if (!state.hasPicture || !taken) return;
  SetShown(std::move(taken), QSize(picture_->Width(), picture_->Height()));
  hasPicture_ = true;
  NoteShown(state);
  if (replayView_) replayShownWallMs_ = replayView_->WallMs();
  ++picturesShown_;
  update();
  emit pictureShown(index_);
  NoteSubWidth();
}

void StreamTile::NoteShown(const TilePicture::State& state) {
  shownTimeStamp_ = state.timeStamp;
  // A replayed picture's arrival is long past: its age says nothing.
  shownAgeMs_ = state.arrivalUs > 0 && !player_ ? (MonotonicUs() - state.arrivalUs) / 1000.0 : -1;
  meter_.SetAge(shownAgeMs_);
}

void StreamTile::SetFiguresShown(bool shown) {
  if (figuresShown_ == shown) return;
  figuresShown_ = shown;
  update();
}

void StreamTile::MeasureFigures() {
  if (!stream_) return;
  const StreamSupervisor::Traffic traffic = stream_->Received();
  FigureMeter::Counters counters;
  counters.received = traffic.frames;
  counters.bytes = traffic.bytes;
  counters.lost = traffic.lost;
  counters.held = traffic.held;
  counters.drawn = picturesShown_;
  if (!meter_.Sample(counters, MonotonicMs())) return;
  if (figuresShown_) update();
  emit figuresMeasured(index_);
}

void StreamTile::PaintFigures(QPainter& painter) {
  const QStringList lines = TileFigureLines(meter_.Figures());
  QFont font = painter.font();
  painter.setFont(font);
  const QFontMetrics metrics(font);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int lineHeight = metrics.height();
  const QRect box(6, 6, std::min(this->width() - 12, width + 12),
                  lineHeight * static_cast<int>(lines.size()) + 8);
  painter.fillRect(box, QColor(0, 0, 0, 170));
  painter.setPen(QColor(140, 230, 140));
  int y = box.top() + 4;
  for (const QString& line : lines) {
    painter.drawText(QRect(box.left() + 6, y, box.width() - 8, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineHeight;
  }
}

void StreamTile::NoteSubWidth() {
  if (subWidth_ > 0 || !stream_ || player_ || !stream_->Key().IsSubStream()) return;
  subWidth_ = stream_->PictureWidth();
  if (subWidth_ > 0) emit subWidthKnown(index_);
}

void StreamTile::RefreshStatus() {
  QString text;
  bool stale = false;
  if (stream_ && !player_) {
    // As on the wall: a picture that is no longer live stays up, dimmed,
    // with the time it came; a refusal for good says why instead.
    const StreamStatus status = stream_->Status();
    const int64_t now = MonotonicMs();
    const int64_t lastPictureMs = hasPicture_ ? status.lastPictureMs : 0;
    stale = IsStalePicture(status, lastPictureMs, now);
    if (stale && status.recovering && status.state == StreamState::kPlaying) {
      // Damaged pictures are held back: the last intact one stays, dimmed
      // once it is old.
      text = ToQString(RecoveringText());
    } else if (stale) {
      text = ToQString(NoVideoSinceText(lastPictureMs, now));
    } else if (status.state != StreamState::kPlaying) {
      text = ToQString(StreamStatusText(status, now));
    } else if (status.recovering && hasPicture_) {
      text = ToQString(RecoveringText());
    }
  }
  MeasureRate();
  MeasureFigures();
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

void StreamTile::SetShown(std::shared_ptr<const TileRgb32> picture, QSize size) {
  drawn_ = QImage();
  shown_ = std::move(picture);
  shownSize_ = shown_ ? size : QSize();
  if (shown_) {
    drawn_ = QImage(reinterpret_cast<const uchar*>(shown_->pixels.data()), size.width(),
                    size.height(), size.width() * 4, QImage::Format_RGB32);
  }
}

std::vector<uint16_t> StreamTile::PictureCopy(QSize* size) const {
  const bool has = hasPicture_ && shown_;
  if (size) *size = has ? shownSize_ : QSize();
  if (!has) return {};
  if (!shown_->crop.Whole() && picture_) {
    // A zoomed tile shows a part: the whole picture is made again.
    std::vector<uint16_t> whole;
    if (!picture_->Copy(&whole).hasPicture || whole.empty()) return {};
    if (size) *size = QSize(picture_->Width(), picture_->Height());
    return whole;
  }
  std::vector<uint16_t> picture(shown_->pixels.size());
  std::transform(shown_->pixels.begin(), shown_->pixels.end(), picture.begin(), [](uint32_t p) {
    return PackRgb565(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                      static_cast<uint8_t>(p));
  });
  return picture;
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
  // A picture of the tile's size covers it whole (its bands included): the
  // background is filled only where it does not.
  if (hasPicture_ && shown_) FollowCrop();
  const bool covered = hasPicture_ && shown_ && shownSize_ == DevicePictureSize();
  if (!covered) painter.fillRect(rect(), QColor(12, 12, 14));
  if (hasPicture_ && shown_) {
    if (zoom_.Zoomed()) {
      PaintZoomed(painter);
    } else {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, shownSize_ != DevicePictureSize());
      painter.drawImage(rect(), drawn_);
    }
    if (stale_) painter.fillRect(rect(), QColor(0, 0, 0, 140));
  }
  QFont font = painter.font();
  if (!stream_ && !player_) {
    painter.setPen(QColor(150, 150, 155));
    painter.drawText(
        rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
        DesktopText(u"Double-click a camera in the camera list,\nor drag it here",
                    u"\u5728\u6444\u50CF\u673A\u5217\u8868\u4E2D\u53CC\u51FB\u6444\u50CF\u673A"
                    u"\uFF0C\n\u6216\u5C06\u5176\u62D6\u5230\u6B64\u5904"));
  } else if (stream_) {
    if (!stateText_.isEmpty()) {
      font.setPointSizeF(font.pointSizeF() * 1.1);
      painter.setFont(font);
      painter.setPen(stale_ ? QColor(255, 200, 90) : QColor(220, 220, 225));
      painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                       stateText_);
      painter.setFont(QFont());
    }
    // The camera's name on a dark band at the bottom left, laid out once
    // per name and width (not for every picture).
    const QString name = ToQString(CameraName(login_, channel_));
    const QFontMetrics metrics(painter.font());
    if (name != nameSource_ || width() != nameWidth_) {
      nameSource_ = name;
      nameWidth_ = width();
      const QString shown = metrics.elidedText(name, Qt::ElideRight, std::max(0, width() - 24));
      nameText_.setText(shown);
      nameText_.setTextFormat(Qt::PlainText);
      nameText_.prepare(QTransform(), painter.font());
      nameAdvance_ = metrics.horizontalAdvance(shown);
    }
    const QRect band(4, height() - metrics.height() - 10, nameAdvance_ + 14, metrics.height() + 6);
    painter.fillRect(band, QColor(0, 0, 0, 150));
    painter.setPen(QColor(235, 235, 235));
    painter.drawStaticText(band.left() + 6, band.top() + 3, nameText_);
  }
  if (player_) PaintReplayMark(painter);
  if (figuresShown_ && stream_) PaintFigures(painter);
  const std::optional<RecorderStatus> recording = stream_ ? stream_->Recording() : std::nullopt;
  if (recording) {
    // Recording: a red dot and "REC" at the top right; a recording that
    // failed (a full disk) says it stopped, its dot grey.
    const bool failed = recording->state == RecorderState::kFailed;
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    const QString rec = failed ? DesktopText(u"REC stopped", u"\u5F55\u50CF\u5DF2\u505C\u6B62")
                               : DesktopText(u"REC", u"\u5F55\u50CF");
    const QFontMetrics metrics(bold);
    const int w = metrics.horizontalAdvance(rec) + metrics.height() + 14;
    const QRect band(width() - w - 4, 4, w, metrics.height() + 6);
    painter.fillRect(band, QColor(0, 0, 0, 160));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(failed ? QColor(140, 140, 140) : QColor(230, 40, 40));
    painter.setPen(Qt::NoPen);
    const int dot = metrics.height() - 6;
    painter.drawEllipse(QRect(band.left() + 6, band.top() + (band.height() - dot) / 2, dot, dot));
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(240, 240, 240));
    painter.drawText(band.adjusted(dot + 10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, rec);
    painter.setFont(QFont());
  }
  // The frame: the selected tile's in the accent colour.
  if (player_) {
    painter.setPen(QPen(QColor(255, 170, 40), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
  } else if (selected_) {
    painter.setPen(QPen(QColor(64, 156, 255), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
  } else {
    painter.setPen(QPen(QColor(48, 48, 52), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void StreamTile::PaintReplayMark(QPainter& painter) {
  // A replayed picture is never taken for live: "Replay" and its time of day
  // on an amber band at the top left.
  QString text = DesktopText(u"Replay", u"\u56DE\u653E");
  if (replayShownWallMs_ > 0) {
    text += "  " + QDateTime::fromMSecsSinceEpoch(replayShownWallMs_).toString("HH:mm:ss");
  }
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QRect band(4, 4, metrics.horizontalAdvance(text) + 16, metrics.height() + 6);
  painter.fillRect(band, QColor(255, 170, 40, 220));
  painter.setPen(QColor(20, 20, 20));
  painter.drawText(band, Qt::AlignCenter, text);
  painter.setFont(QFont());
}

void StreamTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (stream_ || player_) resizeSettle_.start();
}

void StreamTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) emit clicked(index_);
  // A press on a zoomed picture starts a drag that pans it.
  if (event->button() == Qt::LeftButton && zoom_.Zoomed()) {
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
  }
  QWidget::mousePressEvent(event);
}

void StreamTile::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A zoomed tile goes back to its whole picture; else the tile is
  // enlarged or returns.
  if (zoom_.Zoomed()) {
    ResetZoom();
    return;
  }
  emit doubleClicked(index_);
}

void StreamTile::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuAt(index_, event->globalPos());
}

QString StreamTile::DroppedRecording(const QMimeData& data) {
  // One local MP4 file, as a file manager drags it.
  const QList<QUrl> urls = data.urls();
  if (urls.size() != 1 || !urls[0].isLocalFile()) return {};
  const QString path = urls[0].toLocalFile();
  return path.endsWith(".mp4", Qt::CaseInsensitive) ? path : QString();
}

void StreamTile::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(kCameraMimeType) ||
      !DroppedRecording(*event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void StreamTile::dropEvent(QDropEvent* event) {
  if (const QString recording = DroppedRecording(*event->mimeData()); !recording.isEmpty()) {
    event->acceptProposedAction();
    emit recordingDropped(index_, recording);
    return;
  }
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
