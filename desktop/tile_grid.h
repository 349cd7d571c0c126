// The tiles of one window's layout, placed by their arrangement over the
// grid's area. One tile is selected (single click); one may be enlarged to
// the whole area (double-click, and again to return), the others hidden but
// still playing. Changing the arrangement keeps the cameras of the tiles
// that remain. A display tick (one refresh's time) takes the tiles' new
// pictures together, so they share one repaint.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "desktop/layout_file.h"
#include "desktop/stream_tile.h"
#include "desktop/tile_arrangement.h"

namespace tolvik {

class TileGrid : public QWidget {
  Q_OBJECT
 public:
  TileGrid(StreamHub& hub, QWidget* parent = nullptr);

  Arrangement CurrentArrangement() const { return arrangement_; }
  void SetArrangement(Arrangement arrangement);
  int TileCount() const { return static_cast<int>(tiles_.size()); }
  StreamTile* Tile(int index) const;

  // Plays camera `channel` of `login` in tile `index`.
  void Assign(int index, const ServerRecord& login, int channel);
  void ClearTile(int index);

  int Selected() const { return selected_; }
  void Select(int index);
  int Enlarged() const { return enlarged_; }
  // A tile's stream: automatic (by its size), or fixed to main or sub. A
  // change plays the chosen stream at once (without a gap).
  StreamChoice TileStream(int index) const;
  void SetTileStream(int index, StreamChoice choice);
  // Enlarges tile `index`, or returns when it is the enlarged one.
  void ToggleEnlarged(int index);

  // The layout shown (name left empty), and showing one: its cameras are
  // looked up in `logins` (a camera whose login is gone leaves its tile empty).
  LayoutValue Layout() const;
  void ShowLayout(const LayoutValue& layout, const std::vector<ServerRecord>& logins);

  void RefreshStatus();

 signals:
  void selectionChanged(int index);
  void tileDoubleClicked(int index);
  void tileContextMenu(int index, QPoint globalPos);
  void cameraDropped(int index, int loginRow, int channel);
  void recordingDropped(int index, const QString& path);
  void pictureShown(int index);
  void tileStatusChanged(int index);
  void tileZoomChanged(int index);
  void tileFiguresMeasured(int index);
  void layoutChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();
  // Plays the tile's camera on the stream its place and size call for.
  void ChooseStream(int index);
  // A tile's stream profile: the large tile plays an ONVIF camera's largest.
  LoginStream UseOf(int index) const;

  StreamHub& hub_;
  Arrangement arrangement_ = Arrangement::k2x2;
  std::vector<std::unique_ptr<StreamTile>> tiles_;
  int selected_ = 0;
  int enlarged_ = -1;
  std::vector<StreamChoice> streams_;  // one per tile
  QTimer displayTick_;
};

}  // namespace tolvik
