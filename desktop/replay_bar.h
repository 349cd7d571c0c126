// The replay controls under a window's layout: a timeline of the buffered
// minutes of the shown view (the enlarged tile, else the whole layout), drag
// to any moment, step back, play or pause, step forward, the speed, and
// "Live"; and the window's replay QActions (its Replay menu and the tile
// menu's Export and Record), which the bar owns.
//
// GUI thread.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <set>
#include <string>

namespace tolvik {

class TileGrid;

class ReplayBar : public QWidget {
  Q_OBJECT
 public:
  ReplayBar(TileGrid& grid, QWidget* parent = nullptr);

  struct Actions {
    QAction* replayLast = nullptr;   // the last 30 s of the shown view
    QAction* playPause = nullptr;
    QAction* stepBack = nullptr;
    QAction* stepForward = nullptr;
    QAction* faster = nullptr;
    QAction* slower = nullptr;
    QAction* live = nullptr;
    QAction* exportLast = nullptr;   // the last 30 s of the shown camera
    QAction* record = nullptr;       // the shown view's cameras (checkable)
    QAction* openRecording = nullptr;  // an MP4 played in the enlarged or selected tile
  };
  const Actions& ReplayActions() const { return actions_; }
  // The tile menu's entries for `tile`: export its last 30 s, record it,
  // open a recording in it (also an empty tile).
  void AddTileEntries(QMenu& menu, int tile);
  // Plays the MP4 at `path` in tile `tile`, read off the GUI thread; a
  // failure is told in the status bar.
  void OpenRecordingIn(int tile, const QString& path);

  // Texts in the current language.
  void Retranslate();
  // Reads the buffers' spans and the replayed moment anew (a timer calls it).
  void Refresh();

 signals:
  // Something to say in the status bar (an export's file, a refusal).
  void message(const QString& text);

 private:
  void ReplayAt(int64_t wallMs);
  // Asks for an MP4 (in the recordings folder first) and plays it in tile
  // `tile` (-1: the enlarged or selected tile).
  void OpenRecordingFile(int tile = -1);
  // Failed recordings' errors already told.
  std::set<std::string> reportedFailures_;
  void SetSpeedIndex(int index);
  void ExportTile(int tile);
  void RecordTile(int tile, bool on);

  TileGrid& grid_;
  Actions actions_;
  QToolButton* stepBack_ = nullptr;
  QToolButton* playPause_ = nullptr;
  QToolButton* stepForward_ = nullptr;
  QComboBox* speed_ = nullptr;
  QSlider* timeline_ = nullptr;
  QLabel* moment_ = nullptr;
  QToolButton* live_ = nullptr;
  QTimer refresh_;
  int64_t spanFirstMs_ = 0;  // the timeline's 0
  bool playing_ = false;
};

}  // namespace tolvik
