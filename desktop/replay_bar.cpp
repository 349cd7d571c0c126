/*
 * A toolbar row that drives replay for the tiles of a TileGrid: play and pause, single steps,
 * speed, a timeline over the buffered span, a jump back to live, export of the last 30 s,
 * recording and opening a recording file. The constructor creates the actions once in actions_,
 * and their handlers call the free replay functions on the grid and then Refresh. A 250 ms timer
 * also calls Refresh, which recomputes the span from every tile's replay buffer, takes the play
 * state and speed from the players, moves the timeline and reports each new recording failure
 * once. spanFirstMs_ links the two directions: Refresh stores the span start, and the slider
 * handler turns a slider value back into a wall time from it.
 */
#include "desktop/replay_bar.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QMenu>
#include <algorithm>

#include "desktop/desktop_text.h"
#include "desktop/export_progress.h"
#include "desktop/replay_control.h"
#include "desktop/stream_tile.h"
#include "replay/recording_reader.h"
#include "desktop/tile_grid.h"

namespace tolvik {
namespace {

// How far back from now both the replay shortcut and the export reach.
constexpr int64_t kLastMs = 30'000;  // "the last 30 s"
// The slider counts 100 ms steps: a span of 300,000 ms becomes a range of 3000.
constexpr int kSliderStepMs = 100;   // the timeline's resolution
// The combo's items are added in this order, so a combo index is also an index into this array.
const double kSpeeds[] = {0.25, 0.5, 1, 2, 4, 8};
// Index 2 is the 1x entry, the speed shown at start.
constexpr int kNormalSpeed = 2;

QString TimeOfDay(int64_t wallMs) {
  return QDateTime::fromMSecsSinceEpoch(wallMs).toString("HH:mm:ss");
}

}  // namespace

ReplayBar::ReplayBar(TileGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
  setObjectName("ReplayBar");
  // Each action is parented to the bar, which owns it; a shortcut is set only when one is given.
  auto make = [this](const char* name, QKeySequence shortcut = {}) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
  };
  actions_.replayLast = make("replayLast", QKeySequence(Qt::CTRL | Qt::Key_R));
  actions_.playPause = make("replayPlayPause", QKeySequence(Qt::Key_Space));
  actions_.stepBack = make("replayStepBack", QKeySequence(Qt::Key_Comma));
  actions_.stepForward = make("replayStepForward", QKeySequence(Qt::Key_Period));
  actions_.slower = make("replaySlower", QKeySequence(Qt::Key_BracketLeft));
  actions_.faster = make("replayFaster", QKeySequence(Qt::Key_BracketRight));
  actions_.live = make("replayLive", QKeySequence(Qt::Key_L));
  actions_.exportLast = make("exportLast", QKeySequence(Qt::CTRL | Qt::Key_E));
  actions_.record = make("record");
  actions_.openRecording = make("openRecording", QKeySequence(Qt::CTRL | Qt::Key_O));
  actions_.record->setCheckable(true);

  auto button = [this](QAction* action) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    return b;
  };
  stepBack_ = button(actions_.stepBack);
  playPause_ = button(actions_.playPause);
  stepForward_ = button(actions_.stepForward);
  speed_ = new QComboBox(this);
  for (double speed : kSpeeds) {
    // Speeds below 1 are shown as fractions, so 0.25 reads "1/4x" and 0.5 reads "1/2x"; the others
    // read "1x", "2x" and so on.
    speed_->addItem(speed < 1 ? QString("1/%1x").arg(int(1 / speed)) : QString("%1x").arg(speed));
  }
  speed_->setCurrentIndex(kNormalSpeed);
  timeline_ = new QSlider(Qt::Horizontal, this);
  timeline_->setObjectName("ReplayTimeline");
  // The range stays empty until Refresh finds a buffered span.
  timeline_->setRange(0, 0);
  moment_ = new QLabel(this);
  moment_->setMinimumWidth(110);
  live_ = button(actions_.live);
  live_->setToolButtonStyle(Qt::ToolButtonTextOnly);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 2, 6, 2);
  row->addWidget(stepBack_);
  row->addWidget(playPause_);
  row->addWidget(stepForward_);
  row->addWidget(speed_);
  row->addWidget(timeline_, 1);
  row->addWidget(moment_);
  row->addWidget(live_);

  connect(actions_.replayLast, &QAction::triggered, this,
          [this] { ReplayAt(QDateTime::currentMSecsSinceEpoch() - kLastMs); });
  connect(actions_.playPause, &QAction::triggered, this, [this] {
    // With nothing replaying, the same key starts a replay 30 s back and plays it, so Space alone
    // begins one.
    if (ReplayingTiles(grid_).empty()) {
      ReplayAt(QDateTime::currentMSecsSinceEpoch() - kLastMs);
      PlayReplay(grid_);
    } else if (playing_) {
      PauseReplay(grid_);
    } else {
      PlayReplay(grid_);
    }
    Refresh();
  });
  connect(actions_.stepBack, &QAction::triggered, this, [this] { StepReplay(grid_, -1); });
  connect(actions_.stepForward, &QAction::triggered, this, [this] { StepReplay(grid_, 1); });
  connect(actions_.slower, &QAction::triggered, this,
          [this] { SetSpeedIndex(std::max(0, speed_->currentIndex() - 1)); });
  connect(actions_.faster, &QAction::triggered, this, [this] {
    SetSpeedIndex(std::min(speed_->count() - 1, speed_->currentIndex() + 1));
  });
  // activated fires only on the user's pick, so Refresh setting the index does not feed back into
  // SetReplaySpeed.
  connect(speed_, &QComboBox::activated, this, [this](int index) { SetSpeedIndex(index); });
  connect(actions_.live, &QAction::triggered, this, [this] {
    BackToLive(grid_);
    Refresh();
  });
  connect(actions_.exportLast, &QAction::triggered, this, [this] {
    // The enlarged tile wins over the selected one; ExportTile does nothing when the tile at that
    // index has no camera.
    const int tile = grid_.Enlarged() >= 0 ? grid_.Enlarged() : grid_.Selected();
    ExportTile(tile);
  });
  connect(actions_.record, &QAction::triggered, this, [this](bool on) {
    // Every tile in ReplayTiles is switched to the action's new checked state.
    for (StreamTile* tile : ReplayTiles(grid_)) RecordTile(tile->Index(), on);
  });
  connect(actions_.openRecording, &QAction::triggered, this, [this] { OpenRecordingFile(); });
  // Dragging the timeline shows the moment under it in every tile.
  connect(timeline_, &QSlider::sliderMoved, this, [this](int value) {
    // The value counts 100 ms steps from the span start: value 150 with the span starting at T
    // asks for T + 15,000 ms.
    ReplayAt(spanFirstMs_ + int64_t{value} * kSliderStepMs);
  });
  refresh_.setInterval(250);
  connect(&refresh_, &QTimer::timeout, this, &ReplayBar::Refresh);
  refresh_.start();
  // Retranslate sets every text and ends in Refresh, so the bar is complete before the first timer
  // tick.
  Retranslate();
}

void ReplayBar::OpenRecordingFile(int index) {
  // A negative index lets RecordingTile choose the tile; otherwise the given tile is used.
  StreamTile* tile = index >= 0 ? grid_.Tile(index) : RecordingTile(grid_);
  if (!tile) {
    // Without a tile, the file chooser is not shown at all.
    emit message(DesktopText(u"Select a camera's tile to play the recording in",
                             u"\u8BF7\u9009\u62E9\u8981\u64AD\u653E\u5F55\u50CF\u7684\u6444\u50CF\u673A\u753B\u9762"));
    return;
  }
  const QString path = QFileDialog::getOpenFileName(
      this, DesktopText(u"Open recording", u"\u6253\u5F00\u5F55\u50CF"),
      QString::fromStdString(ReadReplaySettings().recordFolder),
      DesktopText(u"MP4 video (*.mp4)", u"MP4 \u89C6\u9891 (*.mp4)"));
  if (path.isEmpty()) return;
  OpenRecordingIn(tile->Index(), path);
}

void ReplayBar::OpenRecordingIn(int tile, const QString& path) {
  emit message(DesktopText(u"Opening ", u"\u6B63\u5728\u6253\u5F00 ") + path);
  // The callback may arrive after the bar is gone; the guarded pointer turns it into a no-op then.
  QPointer<ReplayBar> bar(this);
  ::tolvik::OpenRecordingIn(grid_, tile, path.toStdString(), [bar](const RecordingOpened& opened) {
    if (!bar) return;
    if (!opened.error.empty()) {
      emit bar->message(QString::fromStdString(opened.error));
      return;
    }
    // An empty message clears the "Opening" text once the file has opened.
    emit bar->message(QString());
    bar->Refresh();
  });
}

void ReplayBar::ReplayAt(int64_t wallMs) {
  const ReplayStart start = StartLayoutReplay(grid_, wallMs);
  // When no tile could start, the refusal is shown; otherwise the current speed is applied to the
  // players just started.
  if (start.tiles.empty()) emit message(start.refusal);
  if (!start.tiles.empty()) SetSpeedIndex(speed_->currentIndex());
  Refresh();
}

void ReplayBar::SetSpeedIndex(int index) {
  speed_->setCurrentIndex(index);
  // `index` must lie within kSpeeds; the callers pass combo indices or clamp them.
  SetReplaySpeed(grid_, kSpeeds[index]);
}

void ReplayBar::ExportTile(int tile) {
  StreamTile* shown = grid_.Tile(tile);
  // An empty tile or one without a camera exports nothing.
  if (!shown || !shown->HasCamera()) return;
  QString why;
  const ReplaySettings settings = ReadReplaySettings();
  // The tracker is shared between the progress dialog and the export, through TrackExport.
  auto tracker = std::make_shared<ExportTracker>();
  const QPointer<QProgressDialog> progress = ShowExportProgress(
      window(), tracker, QString::fromStdU16String(CameraName(shown->Login(), shown->Channel())));
  const bool started = ExportLast(
      *shown, kLastMs, {}, settings.recordFolder,
      [this, progress](const ExportResult& result) {
        FinishExportProgress(progress);
        // Cancelling gets its own message rather than being reported as a failure.
        if (result.error == ExportError::kCancelled) {
          emit message(DesktopText(u"Export cancelled", u"\u5BFC\u51FA\u5DF2\u53D6\u6D88"));
          return;
        }
        emit message(result.Ok() ? DesktopText(u"Exported ", u"\u5DF2\u5BFC\u51FA ") +
                                       QString::fromStdString(result.path)
                                 : DesktopText(u"Export failed: ", u"\u5BFC\u51FA\u5931\u8D25\uFF1A") +
                                       QString::fromStdString(result.detail));
      },
      &why, TrackExport(tracker));
  // When the export could not start, the progress dialog is closed here and `why` is shown.
  if (!started) {
    FinishExportProgress(progress);
    emit message(why);
  }
}

void ReplayBar::RecordTile(int tile, bool on) {
  StreamTile* shown = grid_.Tile(tile);
  if (!shown || !shown->HasCamera()) return;
  // The settings are read at each call, so a changed record folder applies to the next recording.
  SetTileRecording(*shown, on, ReadReplaySettings(), nullptr);
  shown->update();
  emit message(on ? DesktopText(u"Recording to ", u"\u6B63\u5728\u5F55\u50CF\u5230 ") +
                        QString::fromStdString(ReadReplaySettings().recordFolder)
                  : DesktopText(u"Recording stopped", u"\u5F55\u50CF\u5DF2\u505C\u6B62"));
}

void ReplayBar::AddTileEntries(QMenu& menu, int tile) {
  StreamTile* shown = grid_.Tile(tile);
  const bool hasCamera = shown && shown->HasCamera();
  QAction* exportClip = menu.addAction(actions_.exportLast->icon(), actions_.exportLast->text());
  // Export is offered only for a tile with a camera that has no replay refusal.
  exportClip->setEnabled(hasCamera && shown->ReplayRefusal().isEmpty());
  connect(exportClip, &QAction::triggered, this, [this, tile] { ExportTile(tile); });
  QAction* record = menu.addAction(DesktopText(u"Record this camera", u"\u5F55\u5236\u6B64\u6444\u50CF\u673A"));
  record->setCheckable(true);
  record->setEnabled(hasCamera);
  // The check mirrors whether the tile's stream has a recorder status.
  record->setChecked(hasCamera && shown->Stream() && shown->Stream()->Recording().has_value());
  connect(record, &QAction::triggered, this, [this, tile](bool on) { RecordTile(tile, on); });
  QAction* open = menu.addAction(actions_.openRecording->icon(), actions_.openRecording->text());
  connect(open, &QAction::triggered, this, [this, tile] { OpenRecordingFile(tile); });
}

void ReplayBar::Refresh() {
  // The span every shown camera keeps: from the oldest first to the newest last.
  int64_t first = 0, last = 0;
  // 0 means no span found yet, so the first non-empty span sets `first`: spans 1000 to 5000 and
  // 3000 to 9000 give first 1000 and last 9000.
  for (StreamTile* tile : ReplayTiles(grid_)) {
    const ReplayBuffer* buffer = tile->ReplaySource();
    if (!buffer) continue;
    const ReplaySpan span = buffer->Span();
    if (span.Empty()) continue;
    first = first == 0 ? span.firstWallMs : std::min(first, span.firstWallMs);
    last = std::max(last, span.lastWallMs);
  }
  const std::vector<StreamTile*> replaying = ReplayingTiles(grid_);
  playing_ = false;
  // The bar counts as playing when any replaying tile is.
  for (StreamTile* tile : replaying) playing_ = playing_ || tile->Player()->Position().playing;
  // While the speed list is open, the combo is left alone so the user's browsing is not disturbed.
  if (!replaying.empty() && !speed_->view()->isVisible()) {
    // The speed the players run at (a script may have set it).
    const double speed = replaying.front()->Player()->Position().speed;
    for (int i = 0; i < speed_->count(); ++i) {
      // Only an exact match moves the combo; a speed outside the list leaves it as it was.
      if (kSpeeds[i] == speed) speed_->setCurrentIndex(i);
    }
  }
  spanFirstMs_ = first;
  // For first 1000 and last 9000, the range is (9000 - 1000) / 100 = 80 steps; no span gives 0.
  const int range = last > first ? static_cast<int>((last - first) / kSliderStepMs) : 0;
  // While the user holds the slider, its range, value and label are left alone so the handle does
  // not jump under the mouse.
  if (!timeline_->isSliderDown()) {
    timeline_->setRange(0, range);
    const int64_t moment = ReplayMoment(grid_);
    // Live, or a moment not yet known (0), puts the handle at the right end.
    timeline_->setValue(replaying.empty() || moment == 0
                            ? range
                            : static_cast<int>((moment - first) / kSliderStepMs));
    moment_->setText(replaying.empty()
                         ? DesktopText(u"Live", u"\u5B9E\u65F6")
                         : (moment ? TimeOfDay(moment) : QString("--:--:--")));
  }
  actions_.playPause->setText(playing_ ? DesktopText(u"Pause", u"\u6682\u505C")
                                       : DesktopText(u"Play", u"\u64AD\u653E"));
  actions_.playPause->setIcon(QIcon::fromTheme(playing_ ? "media-playback-pause"
                                                        : "media-playback-start"));
  // Live and the steps are enabled only while some tile is replaying.
  const bool any = !replaying.empty();
  actions_.live->setEnabled(any);
  actions_.stepBack->setEnabled(any);
  actions_.stepForward->setEnabled(any);
  bool recording = false;
  for (StreamTile* tile : ReplayTiles(grid_)) {
    const std::optional<RecorderStatus> status =
        tile->Stream() ? tile->Stream()->Recording() : std::nullopt;
    if (!status) continue;
    // Any recorder that has not failed counts as recording and keeps Record checked.
    if (status->state != RecorderState::kFailed) {
      recording = true;
      continue;
    }
    // A recording that failed is told once, in the status bar.
    if (reportedFailures_.insert(status->error).second) {
      emit message(status->diskFull
                       ? DesktopText(u"Recording stopped: the disk is full. The segments "
                                     u"written so far are kept and play.",
                                     u"\u5F55\u50CF\u5DF2\u505C\u6B62\uFF1A\u78C1\u76D8\u5DF2\u6EE1\u3002"
                                     u"\u5DF2\u5199\u5165\u7684\u7247\u6BB5\u4FDD\u7559\u53EF\u64AD\u653E\u3002")
                       : DesktopText(u"Recording stopped: ", u"\u5F55\u50CF\u5DF2\u505C\u6B62\uFF1A") +
                             QString::fromStdString(status->error));
    }
  }
  actions_.record->setChecked(recording);
}

void ReplayBar::Retranslate() {
  // Each text has an English and a Chinese form picked by DesktopText; the closing Refresh redoes
  // the play/pause and moment texts in the new language.
  actions_.replayLast->setText(DesktopText(u"&Replay the last 30 s", u"\u56DE\u653E\u6700\u8FD1 30 \u79D2(&R)"));
  actions_.stepBack->setText(DesktopText(u"Step &back", u"\u540E\u9000\u4E00\u5E27(&B)"));
  actions_.stepBack->setIcon(QIcon::fromTheme("media-skip-backward"));
  actions_.stepForward->setText(DesktopText(u"Step &forward", u"\u524D\u8FDB\u4E00\u5E27(&F)"));
  actions_.stepForward->setIcon(QIcon::fromTheme("media-skip-forward"));
  actions_.slower->setText(DesktopText(u"S&lower", u"\u51CF\u6162(&L)"));
  actions_.faster->setText(DesktopText(u"F&aster", u"\u52A0\u5FEB(&A)"));
  actions_.live->setText(DesktopText(u"Live", u"\u5B9E\u65F6"));
  actions_.live->setToolTip(DesktopText(u"Back to the live pictures (L)",
                                        u"\u8FD4\u56DE\u5B9E\u65F6\u753B\u9762\uFF08L\uFF09"));
  actions_.exportLast->setText(DesktopText(u"&Export the last 30 s", u"\u5BFC\u51FA\u6700\u8FD1 30 \u79D2(&E)"));
  actions_.exportLast->setIcon(QIcon::fromTheme("document-save-as"));
  actions_.record->setText(DesktopText(u"Re&cord", u"\u5F55\u50CF(&C)"));
  actions_.openRecording->setText(
      DesktopText(u"&Open recording...", u"\u6253\u5F00\u5F55\u50CF(&O)..."));
  actions_.openRecording->setIcon(QIcon::fromTheme("document-open"));
  actions_.record->setIcon(QIcon::fromTheme("media-record"));
  timeline_->setToolTip(DesktopText(u"The buffered minutes: drag to any moment",
                                    u"\u7F13\u5B58\u7684\u51E0\u5206\u949F\uFF1A\u62D6\u52A8\u5230\u4EFB\u4E00\u65F6\u523B"));
  speed_->setToolTip(DesktopText(u"Replay speed", u"\u56DE\u653E\u901F\u5EA6"));
  Refresh();
}

}  // namespace tolvik
