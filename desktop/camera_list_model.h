// The saved logins as a tree for the camera list: a device login with its
// cameras under it, an RTSP camera and an ONVIF camera as one item each.
// Every camera item carries its login's row in the record file and its
// camera number, drags as kCameraMimeType, and shows a live state mark
// (playing, connecting, no video, failed with the reason as its tooltip)
// that RefreshStates asks of the windows.
#pragma once

#include <QStandardItemModel>
#include <functional>
#include <optional>
#include <vector>

#include "shell/session_settings.h"
#include "stream/stream_state.h"

namespace tolvik {

class CameraListModel : public QStandardItemModel {
  Q_OBJECT
 public:
  enum Role { kLoginRowRole = Qt::UserRole + 1, kChannelRole };  // channel -1: a device's own item

  // The state of camera `channel` of `login` where a window plays it; nothing
  // when no window does.
  using StateSource = std::function<std::optional<StreamStatus>(const ServerRecord&, int channel)>;

  explicit CameraListModel(QObject* parent = nullptr);

  // Builds the tree anew from `logins` (the record file's order).
  void SetLogins(const std::vector<ServerRecord>& logins);
  const std::vector<ServerRecord>& Logins() const { return logins_; }
  // Sets every camera's mark from `source`.
  void RefreshStates(const StateSource& source);

  // The item of camera `channel` of the login at `row` (a device's camera, or
  // the login's own item otherwise).
  QModelIndex CameraIndex(int row, int channel) const;

  // Drag and drop.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

 private:
  std::vector<ServerRecord> logins_;
};

}  // namespace tolvik
