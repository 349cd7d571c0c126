#include "desktop/camera_list_model.h"

#include <QMimeData>
#include <QPainter>
#include <QPixmap>

#include "desktop/camera_ref.h"
#include "desktop/desktop_text.h"
#include "desktop/stream_tile.h"
#include "platform/kernel.h"
#include "stream/login_source.h"

namespace tolvik {
namespace {

enum class Mark { kIdle, kPlaying, kConnecting, kNoVideo, kFailed };

Mark MarkOf(const std::optional<StreamStatus>& status) {
  if (!status) return Mark::kIdle;
  switch (status->state) {
    case StreamState::kPlaying: return Mark::kPlaying;
    case StreamState::kConnecting: return Mark::kConnecting;
    case StreamState::kStale: return Mark::kNoVideo;
    case StreamState::kStopped: return Mark::kIdle;
    case StreamState::kRetrying:
    case StreamState::kBadUser:
    case StreamState::kLoginFailed:
    case StreamState::kUnsupported: return Mark::kFailed;
  }
  return Mark::kIdle;
}

QIcon MarkIcon(Mark mark) {
  QColor colour;
  switch (mark) {
    case Mark::kIdle: colour = QColor(110, 110, 115); break;
    case Mark::kPlaying: colour = QColor(70, 200, 90); break;
    case Mark::kConnecting: colour = QColor(240, 190, 60); break;
    case Mark::kNoVideo: colour = QColor(240, 140, 40); break;
    case Mark::kFailed: colour = QColor(230, 70, 60); break;
  }
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  if (mark == Mark::kIdle) {
    painter.setPen(QPen(colour, 3));
    painter.setBrush(Qt::NoBrush);
  }
  painter.drawEllipse(QRectF(8, 8, 16, 16));
  return QIcon(pixmap);
}

QString KindText(const ServerRecord& login) {
  if (login.kind == kLoginKindRtsp) return DesktopText(u"RTSP camera", u"RTSP \u6444\u50CF\u673A");
  if (login.kind == kLoginKindOnvif) return DesktopText(u"ONVIF camera", u"ONVIF \u6444\u50CF\u673A");
  return DesktopText(u"Device", u"\u8BBE\u5907");
}

// What the mark's tooltip says.
QString StateTip(const std::optional<StreamStatus>& status) {
  if (!status) return DesktopText(u"Not shown", u"\u672A\u663E\u793A");
  return ToQString(StreamStatusText(*status, MonotonicMs()));
}

}  // namespace

CameraListModel::CameraListModel(QObject* parent) : QStandardItemModel(parent) {}

void CameraListModel::SetLogins(const std::vector<ServerRecord>& logins) {
  logins_ = logins;
  clear();
  for (int row = 0; row < static_cast<int>(logins.size()); ++row) {
    const ServerRecord& login = logins[row];
    auto* item = new QStandardItem(ToQString(LoginName(login)));
    item->setEditable(false);
    item->setData(row, kLoginRowRole);
    item->setData(login.IsDevice() ? -1 : 0, kChannelRole);
    item->setToolTip(KindText(login));
    item->setIcon(MarkIcon(Mark::kIdle));
    if (login.IsDevice()) {
      for (int channel = 0; channel < kDeviceCameras; ++channel) {
        auto* camera = new QStandardItem(
            DesktopText(u"Camera ", u"\u901A\u9053") + QString::number(channel + 1));
        camera->setEditable(false);
        camera->setData(row, kLoginRowRole);
        camera->setData(channel, kChannelRole);
        camera->setIcon(MarkIcon(Mark::kIdle));
        item->appendRow(camera);
      }
    }
    appendRow(item);
  }
}

void CameraListModel::RefreshStates(const StateSource& source) {
  auto apply = [](QStandardItem* item, const std::optional<StreamStatus>& status) {
    const Mark mark = MarkOf(status);
    if (item->data(Qt::UserRole + 10).toInt() != static_cast<int>(mark) + 1) {
      item->setData(static_cast<int>(mark) + 1, Qt::UserRole + 10);
      item->setIcon(MarkIcon(mark));
    }
    const QString tip = StateTip(status);
    if (item->toolTip() != tip) item->setToolTip(tip);
  };
  for (int row = 0; row < rowCount() && row < static_cast<int>(logins_.size()); ++row) {
    QStandardItem* item = this->item(row);
    const ServerRecord& login = logins_[row];
    if (!login.IsDevice()) {
      apply(item, source(login, 0));
      continue;
    }
    // A device's own mark: its best playing camera's.
    std::optional<StreamStatus> best;
    for (int channel = 0; channel < item->rowCount(); ++channel) {
      const std::optional<StreamStatus> status = source(login, channel);
      apply(item->child(channel), status);
      if (status && (!best || (status->state == StreamState::kPlaying &&
                               best->state != StreamState::kPlaying))) {
        best = status;
      }
    }
    apply(item, best);
    if (!best) item->setToolTip(KindText(login));
  }
}

QModelIndex CameraListModel::CameraIndex(int row, int channel) const {
  const QModelIndex login = index(row, 0);
  if (!login.isValid() || row >= static_cast<int>(logins_.size())) return {};
  if (!logins_[row].IsDevice()) return login;
  return index(channel, 0, login);
}

Qt::ItemFlags CameraListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QStandardItemModel::flags(index);
  if (index.isValid() && index.data(kChannelRole).toInt() >= 0) flags |= Qt::ItemIsDragEnabled;
  return flags & ~Qt::ItemIsDropEnabled;
}

QStringList CameraListModel::mimeTypes() const { return {QString(kCameraMimeType)}; }

QMimeData* CameraListModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  const QModelIndex index = indexes.first();
  const int channel = index.data(kChannelRole).toInt();
  if (channel < 0) return nullptr;
  auto* data = new QMimeData;
  data->setData(kCameraMimeType,
                QByteArray::number(index.data(kLoginRowRole).toInt()) + ' ' +
                    QByteArray::number(channel));
  return data;
}

}  // namespace tolvik
