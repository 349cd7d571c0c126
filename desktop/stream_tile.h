// One tile of a desktop layout: plays a camera through the stream hub and
// draws its newest picture, its name, and while it does not play its state
// ("Connecting...", "Fail connect", ... or, dimmed over the last picture,
// "No video since HH:MM:SS"). An empty tile says how to fill it.
//
// Pictures: the tile attaches a TilePicture (built at the tile's size in
// device pixels, aspect kept, in the window's 32-bit pixels) to its stream's
// fan-out. The play thread converts and scales each picture into it and
// marks it new; on each display tick the grid asks its tiles for new pictures
// (TakeNewPictures), and a tile with one takes the newest (shared, not
// copied) and repaints: all tiles' pictures of a tick share one repaint of
// the window.
// The play thread never waits for the GUI thread. A resized tile keeps its
// stream: after the size settles it attaches a picture of the new size
// (started from the old one) and lets the old one go.
//
// Another stream of the same camera (main for sub, or back) is switched to
// without a gap: the shown stream keeps drawing while the next one connects,
// the next one's first picture replaces it on the next repaint, and only
// then is the old stream let go (the hub stops it after its grace).
//
// Threads: everything on the GUI thread but the picture listeners.
#pragma once

#include <QImage>
#include <QMimeData>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <QPainter>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/camera_ref.h"
#include "desktop/zoom_view.h"
#include "desktop/tile_figures.h"
#include "media/tile_picture.h"
#include "replay/recording_reader.h"
#include "stream/replay_player.h"
#include "stream/stream_hub.h"

namespace tolvik {

class TileReplayView;

class StreamTile : public QWidget {
  Q_OBJECT
 public:
  StreamTile(StreamHub& hub, int index, QWidget* parent = nullptr);
  ~StreamTile() override;

  int Index() const { return index_; }
  void SetIndex(int index) { index_ = index; }

  // Plays camera `channel` of `login` (the same stream keeps running when it
  // is the one shown). `use` picks an ONVIF camera's profile; another
  // profile of the camera shown is switched to without a gap.
  void Play(const ServerRecord& login, int channel, LoginStream use);
  // The stream being switched to while the shown one keeps drawing; null
  // when none is.
  const std::shared_ptr<StreamSupervisor>& PendingStream() const { return pending_; }
  // The width of the camera's sub-stream pictures, once the tile showed
  // one (0 before); and the tile's width in device pixels.
  int SubWidth() const { return subWidth_; }
  int DeviceWidth() const { return DevicePictureSize().width(); }
  // Lets the stream go; the tile becomes empty.
  void Clear();
  bool HasCamera() const { return stream_ != nullptr; }
  // The local MP4 file a drag carries (one file), else empty.
  static QString DroppedRecording(const QMimeData& data);
  const std::optional<CameraRef>& Camera() const { return camera_; }
  const ServerRecord& Login() const { return login_; }
  int Channel() const { return channel_; }
  const std::shared_ptr<StreamSupervisor>& Stream() const { return stream_; }

  void SetSelected(bool selected);
  bool Selected() const { return selected_; }

  // Takes the newest picture of the stream shown (and of the one switched
  // to) when the play thread made one since the last call, and repaints.
  // The grid calls it once per display refresh.
  void TakeNewPictures();

  // Reads the stream's status and repaints when what the tile says changed.
  void RefreshStatus();
  // What the tile says about its stream now (empty while it plays).
  QString StateText() const { return stateText_; }
  // The picture shown is no longer live (dimmed, with StateText saying since when).
  bool Stale() const { return stale_; }
  // The newest picture (RGB565, PictureSize()), for snapshots; empty without one.
  std::vector<uint16_t> PictureCopy(QSize* size) const;
  // Where the picture lies in the tile (widget coordinates).
  QRect PictureRect() const;
  // Pictures a second the stream decoded, measured over the last few
  // seconds (0 before the first measure).
  double PictureRate() const { return pictureRate_; }
  // Pictures the GUI thread took from the stream so far.
  uint64_t PicturesShown() const { return picturesShown_; }
  // The shown picture's time stamp, and its age when it was taken to be
  // drawn: from the arrival of its last byte, in ms (negative: not known,
  // as for a replayed picture).
  uint32_t ShownTimeStamp() const { return shownTimeStamp_; }
  double ShownAgeMs() const { return shownAgeMs_; }
  // The stream's figures (rates, losses, the age), measured every second
  // or so while the window refreshes the tile's status.
  const TileFigures& Figures() const { return meter_.Figures(); }
  // The overlay of the figures over the picture.
  void SetFiguresShown(bool shown);
  bool FiguresShown() const { return figuresShown_; }

  // Replay: the tile shows its stream's replay buffer, paused at `wallMs`
  // (ms since 1970), on a player of its own; the live stream plays on
  // untouched. False (and nothing changes) when the stream keeps no replay
  // (replay off, an MJPEG camera, nothing kept yet); ReplayRefusal says why.
  // `alone`: the only tile replaying, whose player may use every processor
  // (a jump then decodes on frame threads); else one thread each.
  bool StartReplay(int64_t wallMs, bool alone = false);
  // Plays an opened recording in the tile as a replay (paused at its first
  // picture) until StopReplay; the stream goes on untouched. A tile without
  // a camera plays it too, and is empty again after StopReplay. False (and
  // nothing changes) without a recording.
  bool PlayRecording(std::unique_ptr<OpenedRecording> recording, bool alone);
  // What the tile replays: the opened recording's buffer while one plays,
  // else its stream's (null: none).
  const ReplayBuffer* ReplaySource() const;
  // Back to the live picture.
  void StopReplay();
  bool Replaying() const { return player_ != nullptr; }
  ReplayPlayer* Player() const { return player_.get(); }
  // The wall-clock time of the replayed picture shown (0: none yet).
  int64_t ReplayWallMs() const { return replayShownWallMs_; }
  // Why StartReplay would fail now; empty when it would not.
  QString ReplayRefusal() const;

  // Digital zoom of the picture, kept by the tile whatever it shows (the
  // pictures, snapshots included, stay whole). Ctrl+wheel and pinch zoom
  // around the pointer, a drag pans, a double-click resets (see
  // stream_tile_zoom.cpp).
  const ZoomView& Zoom() const { return zoom_; }
  // Zooms by `factor` around `at` (widget coordinates).
  void ZoomAt(double factor, QPointF at);
  // Moves the zoomed picture by `pixels` (widget coordinates), as a drag.
  void PanBy(QPointF pixels);
  void ResetZoom();

 signals:
  void clicked(int index);
  void doubleClicked(int index);
  void contextMenuAt(int index, QPoint globalPos);
  // A camera dragged from the camera list was dropped here.
  void cameraDropped(int index, int loginRow, int channel);
  // An MP4 file dragged from a file manager was dropped here.
  void recordingDropped(int index, const QString& path);
  // A new picture was taken from the stream (GUI thread).
  void pictureShown(int index);
  // The sub-stream's picture width became known (SubWidth()).
  void subWidthKnown(int index);
  // What the tile says about its stream changed (StateText()).
  void statusChanged(int index);
  // The zoom or the part shown changed (Zoom()).
  void zoomChanged(int index);
  // The stream's figures were measured anew (Figures()).
  void figuresMeasured(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QSize DevicePictureSize() const;
  // A picture of the tile's current size, attached to the stream in place of the old one.
  void RebuildPicture();
  void DetachPicture();
  void TakePicture();  // GUI thread, a new picture on a display tick
  std::unique_ptr<TilePicture> MakePicture(std::atomic<bool>* pending);
  // The pending stream's first picture: it becomes the shown stream.
  void TakePendingPicture();
  void DropPending();
  void MeasureRate();
  void MeasureFigures();
  // The age of a picture taken now whose last byte arrived at `arrivalUs`.
  void NoteShown(const TilePicture::State& state);
  void PaintFigures(QPainter& painter);
  void PaintReplayMark(QPainter& painter);
  // The zoomed picture and its inset, in place of the whole picture.
  void PaintZoomed(QPainter& painter);
  // The camera's picture's place in shown_ (its pixels).
  QRectF ShownPictureArea() const;
  // Where the zoom's inset lies (widget coordinates).
  QRect ZoomInset() const;
  // Asks `picture` for the zoom's crop (the whole picture unzoomed).
  void RequestCrop(TilePicture* picture) const;
  static PictureCrop CropOf(const ZoomRect& part);
  // shown_ is `crop` of the picture (with an inset of `inset`'s size).
  bool ShowsCrop(const PictureCrop& crop, const QSize& inset) const;
  // Makes shown_ the zoom's crop again when it changed since the newest picture.
  void FollowCrop();

  StreamHub& hub_;
  int index_;
  std::optional<CameraRef> camera_;
  ServerRecord login_;
  int channel_ = 0;
  LoginStream use_ = LoginStream::kWallTile;
  std::shared_ptr<StreamSupervisor> stream_;
  std::unique_ptr<TilePicture> picture_;
  // The stream switched to and its picture, until its first picture.
  std::shared_ptr<StreamSupervisor> pending_;
  std::unique_ptr<TilePicture> pendingPicture_;
  LoginStream pendingUse_ = LoginStream::kWallTile;
  int subWidth_ = 0;
  void NoteSubWidth();
  std::atomic<bool> pendingUpdate_{false};
  // While replaying: the player's pictures go to picture_ through the view.
  std::unique_ptr<OpenedRecording> recording_;  // outlives the player below
  std::unique_ptr<TileReplayView> replayView_;
  std::unique_ptr<ReplayPlayer> player_;
  int64_t replayShownWallMs_ = 0;
  std::atomic<bool> updatePending_{false};
  QTimer resizeSettle_;
  bool selected_ = false;
  ZoomView zoom_;
  // A drag that pans the zoomed picture: where the pointer was last.
  std::optional<QPointF> dragFrom_;

  // The picture as last taken (GUI thread), shared with the play thread's
  // tile picture (which writes its next pictures elsewhere), in the window's
  // own pixel format: Qt would otherwise convert each picture on its worker
  // threads, waking them per tile.
  std::shared_ptr<const TileRgb32> shown_;
  QSize shownSize_;
  bool hasPicture_ = false;
  uint64_t picturesShown_ = 0;
  // shown_'s pixels as an image (not a copy).
  QImage drawn_;
  void SetShown(std::shared_ptr<const TileRgb32> picture, QSize size);
  // While zoomed: the shown part of shown_ at the screen's size and the
  // inset's picture, as of picture zoomedFrom_ and part zoomedPart_.
  QImage zoomed_;
  QImage zoomInset_;
  uint64_t zoomedFrom_ = ~uint64_t{0};
  ZoomRect zoomedPart_;
  QString stateText_;
  bool stale_ = false;
  // The name's text as last laid out, for the name and tile width it was for.
  QString nameSource_;
  int nameWidth_ = -1;
  QStaticText nameText_;
  int nameAdvance_ = 0;
  // Where the picture rate was last measured from.
  FigureMeter meter_;
  bool figuresShown_ = false;
  uint32_t shownTimeStamp_ = 0;
  double shownAgeMs_ = -1;
  uint64_t ratePictures_ = 0;
  int64_t rateSinceMs_ = 0;
  double pictureRate_ = 0;
};

// The drag-and-drop type of a camera from the camera list: "ROW CHANNEL".
constexpr char kCameraMimeType[] = "application/x-tolvik-camera";

}  // namespace tolvik
