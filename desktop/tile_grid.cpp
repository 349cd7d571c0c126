/*
 * Owns the StreamTiles of a layout, places them over the widget, relays their signals and picks
 * which camera stream each tile plays. SetArrangement adds or removes tiles at the end, so the
 * tiles that remain keep their indexes and cameras. Relayout then sizes them from ArrangeTiles, or
 * shows only the enlarged tile. Whenever a tile's place, size, zoom or fixed stream changes,
 * ChooseStream plays its camera again with the profile UseOf picks. A precise 16 ms timer has
 * every tile take its new pictures.
 */
#include "desktop/tile_grid.h"

#include <QResizeEvent>

namespace tolvik {
namespace {

// 16 ms gives 62.5 ticks a second.
constexpr int kDisplayTickMs = 16;

}  // namespace

TileGrid::TileGrid(StreamHub& hub, QWidget* parent) : QWidget(parent), hub_(hub) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 0));
  setPalette(palette);
  // arrangement_ already defaults to k2x2, so this counts as a change only because the count goes
  // from 0 to 4; it creates the first four tiles before any signal is connected.
  SetArrangement(Arrangement::k2x2);
  // About one display refresh: a picture waits at most this long to be
  // drawn, and the tiles' pictures of one tick are drawn in one repaint.
  displayTick_.setTimerType(Qt::PreciseTimer);
  displayTick_.setInterval(kDisplayTickMs);
  connect(&displayTick_, &QTimer::timeout, this, [this] {
    for (auto& tile : tiles_) tile->TakeNewPictures();
  });
  displayTick_.start();
}

StreamTile* TileGrid::Tile(int index) const {
  // Any out-of-range index, such as -1 for no enlarged tile, gives nullptr, which callers use as
  // their check.
  return index >= 0 && index < TileCount() ? tiles_[index].get() : nullptr;
}

LoginStream TileGrid::UseOf(int index) const {
  // A stream the user fixed wins over the tile's size.
  switch (TileStream(index)) {
    case StreamChoice::kMain:
      return LoginStream::kLiveView;
    case StreamChoice::kSub:
      return LoginStream::kWallTile;
    case StreamChoice::kAuto:
      break;
  }
  // The large tiles of a layout and an enlarged tile play the main stream,
  // and so does a tile at least 1.5 times as wide as the sub-stream's
  // pictures (in device pixels): the sub-stream would be magnified.
  if (IsLargeTile(arrangement_, index) || enlarged_ == index) return LoginStream::kLiveView;
  const StreamTile* tile = Tile(index);
  // A zoomed picture shows the camera's details: the main stream has them.
  if (tile && tile->Zoom().Zoomed()) return LoginStream::kLiveView;
  // An integer form of width >= 1.5 * SubWidth: for a sub-stream 640 wide the tile needs 960
  // device pixels (960*2 = 1920 >= 640*3). A SubWidth of 0 keeps the sub-stream.
  const bool wide = tile && tile->SubWidth() > 0 && tile->DeviceWidth() * 2 >= tile->SubWidth() * 3;
  return wide ? LoginStream::kLiveView : LoginStream::kWallTile;
}

void TileGrid::SetArrangement(Arrangement arrangement) {
  const int count = ::tolvik::TileCount(arrangement);
  const bool changed = arrangement != arrangement_ || count != TileCount();
  arrangement_ = arrangement;
  // resize keeps the existing choices and gives new tiles kAuto.
  streams_.resize(count, StreamChoice::kAuto);
  while (TileCount() > count) tiles_.pop_back();
  while (TileCount() < count) {
    // Each tile gets its index when it is made; tiles are only added and removed at the end, so
    // that index keeps matching its place in tiles_.
    auto tile = std::make_unique<StreamTile>(hub_, TileCount(), this);
    StreamTile* raw = tile.get();
    connect(raw, &StreamTile::clicked, this, [this](int index) { Select(index); });
    connect(raw, &StreamTile::doubleClicked, this, [this](int index) {
      Select(index);
      ToggleEnlarged(index);
      emit tileDoubleClicked(index);
    });
    connect(raw, &StreamTile::contextMenuAt, this, &TileGrid::tileContextMenu);
    connect(raw, &StreamTile::cameraDropped, this, &TileGrid::cameraDropped);
    connect(raw, &StreamTile::recordingDropped, this, &TileGrid::recordingDropped);
    connect(raw, &StreamTile::pictureShown, this, &TileGrid::pictureShown);
    connect(raw, &StreamTile::statusChanged, this, &TileGrid::tileStatusChanged);
    connect(raw, &StreamTile::zoomChanged, this, [this](int index) {
      ChooseStream(index);
      emit tileZoomChanged(index);
    });
    connect(raw, &StreamTile::figuresMeasured, this, &TileGrid::tileFiguresMeasured);
    connect(raw, &StreamTile::subWidthKnown, this, [this](int index) { ChooseStream(index); });
    tile->show();
    tiles_.push_back(std::move(tile));
  }
  // A tile that became the large one (or stopped being it) plays the other profile.
  for (int i = 0; i < TileCount(); ++i) {
    StreamTile& tile = *tiles_[i];
    // Every tile with a camera is played again here, because a tile's index may now be, or stop
    // being, the large tile.
    if (tile.HasCamera()) tile.Play(tile.Login(), tile.Channel(), UseOf(i));
  }
  // Indexes past the new count fall back: the selection to tile 0, the enlarged tile to none.
  if (selected_ >= count) selected_ = 0;
  if (enlarged_ >= count) enlarged_ = -1;
  for (int i = 0; i < TileCount(); ++i) tiles_[i]->SetSelected(i == selected_);
  Relayout();
  if (changed) emit layoutChanged();
}

void TileGrid::Assign(int index, const ServerRecord& login, int channel) {
  if (StreamTile* tile = Tile(index)) {
    tile->Play(login, channel, UseOf(index));
    emit layoutChanged();
  }
}

void TileGrid::ClearTile(int index) {
  if (StreamTile* tile = Tile(index)) {
    tile->Clear();
    // Clearing also drops a fixed stream choice, so the next camera here starts on automatic.
    streams_[index] = StreamChoice::kAuto;
    emit layoutChanged();
  }
}

void TileGrid::Select(int index) {
  if (!Tile(index)) return;
  if (selected_ != index) {
    if (StreamTile* old = Tile(selected_)) old->SetSelected(false);
    selected_ = index;
  }
  tiles_[index]->SetSelected(true);
  emit selectionChanged(index);
}

void TileGrid::ToggleEnlarged(int index) {
  if (!Tile(index)) return;
  const int before = enlarged_;
  // Toggling the enlarged tile goes back to the grid; any other index takes its place.
  enlarged_ = enlarged_ == index ? -1 : index;
  // Relayout comes first because UseOf reads enlarged_ and the tile's new width.
  Relayout();
  // The enlarged tile switches to its camera's main stream, and back.
  for (int i : {before, index}) {
    StreamTile* tile = Tile(i);
    if (tile && tile->HasCamera()) tile->Play(tile->Login(), tile->Channel(), UseOf(i));
  }
}

StreamChoice TileGrid::TileStream(int index) const {
  return index >= 0 && index < static_cast<int>(streams_.size()) ? streams_[index]
                                                                 : StreamChoice::kAuto;
}

void TileGrid::SetTileStream(int index, StreamChoice choice) {
  // An unchanged choice plays nothing again.
  if (!Tile(index) || streams_[index] == choice) return;
  streams_[index] = choice;
  ChooseStream(index);
  emit layoutChanged();
}

LayoutValue TileGrid::Layout() const {
  LayoutValue layout;
  layout.arrangement = arrangement_;
  layout.FitTiles();
  for (int i = 0; i < TileCount(); ++i) {
    layout.tiles[i] = tiles_[i]->Camera();
    layout.streams[i] = streams_[i];
  }
  return layout;
}

void TileGrid::ShowLayout(const LayoutValue& layout, const std::vector<ServerRecord>& logins) {
  // Cleared first, so SetArrangement and UseOf see no enlarged tile.
  enlarged_ = -1;
  SetArrangement(layout.arrangement);
  for (int i = 0; i < TileCount(); ++i) {
    const std::optional<CameraRef>& camera =
        i < static_cast<int>(layout.tiles.size()) ? layout.tiles[i] : std::nullopt;
    const std::optional<int> row = camera ? FindLogin(logins, *camera) : std::nullopt;
    // The choice is set before Play, so UseOf follows the layout's fixed stream.
    streams_[i] = i < static_cast<int>(layout.streams.size()) ? layout.streams[i]
                                                              : StreamChoice::kAuto;
    if (row) {
      tiles_[i]->Play(logins[*row], camera->channel, UseOf(i));
    } else {
      tiles_[i]->Clear();
    }
  }
  emit layoutChanged();
}

void TileGrid::RefreshStatus() {
  for (auto& tile : tiles_) tile->RefreshStatus();
}

void TileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tiles' sizes change, and with them each tile's automatic stream.
  Relayout();
}

void TileGrid::ChooseStream(int index) {
  StreamTile* tile = Tile(index);
  if (tile && tile->HasCamera()) tile->Play(tile->Login(), tile->Channel(), UseOf(index));
}

void TileGrid::Relayout() {
  if (enlarged_ >= 0) {
    for (int i = 0; i < TileCount(); ++i) {
      tiles_[i]->setVisible(i == enlarged_);
      if (i == enlarged_) tiles_[i]->setGeometry(rect());
    }
    // The enlarged tile just got the whole area, so its stream is chosen again.
    ChooseStream(enlarged_);
    return;
  }
  const std::vector<TileRect> rects = ArrangeTiles(arrangement_, width(), height());
  // Both bounds are checked so that a list of rects of a different length is never indexed past
  // its end.
  for (int i = 0; i < TileCount() && i < static_cast<int>(rects.size()); ++i) {
    const TileRect& r = rects[i];
    tiles_[i]->setGeometry(r.x, r.y, r.width, r.height);
    tiles_[i]->setVisible(true);
  }
  // A tile that grew or shrank past the sub-stream's size plays the other stream.
  for (int i = 0; i < TileCount(); ++i) ChooseStream(i);
}

}  // namespace tolvik
