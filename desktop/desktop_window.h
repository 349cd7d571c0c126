// One main window of the desktop application: a layout of tiles (TileGrid)
// in the middle, the camera list in a dock, a menu bar and a tool bar whose
// entries are the window's QActions (one place for menus, tool bar,
// shortcuts and tooltips), and a status bar about the selected tile. Every
// window shows its own layout; the streams come from the application's one
// hub, so two windows showing one camera share its connection.
//
// Threads: the GUI thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QTreeView>

#include "desktop/camera_list_model.h"
#include "desktop/layout_file.h"
#include "desktop/tile_grid.h"

class QDockWidget;
class QMenu;
class QActionGroup;

namespace tolvik {

class DesktopApp;
class ReplayBar;

class DesktopWindow : public QMainWindow {
  Q_OBJECT
 public:
  DesktopWindow(DesktopApp& app, int number);
  ~DesktopWindow() override;

  int Number() const { return number_; }
  TileGrid& Grid() { return *grid_; }
  CameraListModel& CameraModel() { return model_; }
  QTreeView& CameraView() { return *cameraView_; }
  QDockWidget& CameraDock() { return *dock_; }

  // The layout shown (with the name it was saved or opened under).
  LayoutValue CurrentLayout() const;
  void ShowLayout(const LayoutValue& layout);
  void SetArrangement(Arrangement arrangement);
  // Saves the current layout as `name`; false for an empty name.
  bool SaveLayoutAs(const std::u16string& name);
  // Shows the saved layout `name`; false when there is none.
  bool OpenLayout(const std::u16string& name);
  const std::u16string& LayoutName() const { return layoutName_; }

  // Plays camera `channel` of the login at `row` (record file order) in tile `tile`.
  bool AssignCamera(int tile, int row, int channel);
  void SetLayoutFullScreen(bool on);
  bool LayoutFullScreen() const { return layoutFullScreen_; }
  // The window's place before the layout went full screen.
  QRect NormalRect() const { return normalRect_; }

  // Keeps the camera list and the saved layouts' menus up to date.
  void LoginsChanged();
  void LayoutsChanged();
  // Reads every tile's stream and the status bar anew (a timer calls it too).
  void RefreshStatus();
  // Texts in the current language.
  void Retranslate();

  // What the properties of tile `tile`'s camera say (address without the
  // password, state, codec, picture size, frame rate, bit rate); empty for
  // an empty tile.
  QString PropertiesText(int tile) const;

  // Snapshot of tile `tile`: the file's path, or empty.
  std::string SnapshotTile(int tile);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MakeActions();
  void MakeMenus();
  void MakeToolBar();
  void MakeCameraDock();
  void UpdateTitle();
  void UpdateStatusBar();
  void UpdateArrangementChecks();

  // Camera list.
  int CurrentLoginRow() const;
  void AddCamera();
  void EditCamera();
  void DuplicateCamera();
  void DeleteCamera();
  void PlayFromList(const QModelIndex& index);

  // Layouts.
  void SaveLayoutInteractive();
  void RenameLayoutInteractive();
  void DeleteLayoutInteractive();

  // Tiles.
  void ShowTileMenu(int tile, QPoint globalPos);
  // The tile menu's Stream entries: automatic, main or sub.
  void AddStreamChoice(QMenu& menu, int tile);
  // A zoom event (scale and the part shown) for scripted runs.
  void ReportZoom(int tile);
  void ShowProperties(int tile);
  // A new window showing only the camera of `tile`.
  void OpenAlone(int tile);
  void SendPtz(int tile, int code);
  // Whether the camera in `tile` takes PTZ commands (a device's or an ONVIF camera).
  bool HasPtz(int tile) const;

  DesktopApp& app_;
  const int number_;
  TileGrid* grid_ = nullptr;
  ReplayBar* replayBar_ = nullptr;
  CameraListModel model_;
  QTreeView* cameraView_ = nullptr;
  QDockWidget* dock_ = nullptr;
  QComboBox* layoutBox_ = nullptr;
  QLabel* emptyListHint_ = nullptr;
  QLabel* stateLabel_ = nullptr;
  QLabel* sizeLabel_ = nullptr;
  QLabel* rateLabel_ = nullptr;
  QTimer refresh_;
  std::u16string layoutName_;
  bool layoutFullScreen_ = false;
  QRect normalRect_;
  bool dockWasVisible_ = true;
  // The PTZ key held down (Qt key), and the stream it steers.
  int ptzKey_ = 0;
  std::shared_ptr<StreamSupervisor> ptzStream_;

  struct Actions {
    QAction* newWindow = nullptr;
    QAction* closeWindow = nullptr;
    QAction* quit = nullptr;
    QAction* addCamera = nullptr;
    QAction* editCamera = nullptr;
    QAction* duplicateCamera = nullptr;
    QAction* deleteCamera = nullptr;
    QAction* preferences = nullptr;
    QAction* cameraList = nullptr;
    QAction* fullScreen = nullptr;
    QAction* enlarge = nullptr;
    QAction* saveLayout = nullptr;
    QAction* renameLayout = nullptr;
    QAction* deleteLayout = nullptr;
    QAction* snapshot = nullptr;
    QAction* removeFromTile = nullptr;
    QAction* properties = nullptr;
    QAction* pictureAge = nullptr;  // the selected tile's figures overlay
    QAction* about = nullptr;
    QActionGroup* arrangements = nullptr;
    std::vector<std::pair<Arrangement, QAction*>> arrangement;
  } actions_;
  QMenu* layoutsMenu_ = nullptr;
  std::vector<QMenu*> menus_;
};

}  // namespace tolvik
