/*
 * Implements the desktop main window: a TileGrid of camera tiles above a ReplayBar, a dock holding
 * the saved logins as a tree, menus, a tool bar and a status bar. Every user command is a QAction
 * made in MakeActions and then shared by the menus, the tool bar and the context menus, so the
 * constructor must create the actions before the menus and the tool bar, and the dock before
 * LoginsChanged. Logins and saved layouts live in DesktopApp, and the window rebuilds its list,
 * layout box and menus from them in LoginsChanged and LayoutsChanged. A 500 ms timer refreshes
 * tile states, the list and the status bar. Grid signals are passed on to the application as
 * reports.
 */
#include "desktop/desktop_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/desktop_app.h"
#include "desktop/desktop_text.h"
#include "desktop/dialog_theme.h"
#include "desktop/preferences_dialog_settings.h"
#include "desktop/replay_bar.h"
#include "desktop/snapshot_dialog.h"
#include "media/snapshot.h"
#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "protocol/device_session.h"
#include "records/record_store.h"
#include "stream/login_source.h"

namespace tolvik {
namespace {

// The interval of the timer that drives RefreshStatus.
constexpr int kRefreshMs = 500;
// A PTZ move from the tile menu runs this long, then stops.
constexpr int kPtzMoveMs = 500;

// PTZ commands: the tile menu's entries and the keys that steer while held.
struct PtzMove {
  const char16_t* english;
  const char16_t* chinese;
  int code;
  int key;  // Qt key
};
// Each move's code goes to StreamSupervisor::Control; code 0 is sent to stop, after kPtzMoveMs for
// a menu entry or on key release for a held key.
constexpr PtzMove kPtzMoves[] = {
    {u"Left", u"\u5DE6", 11, Qt::Key_Left},          {u"Right", u"\u53F3", 12, Qt::Key_Right},
    {u"Up", u"\u4E0A", 9, Qt::Key_Up},               {u"Down", u"\u4E0B", 10, Qt::Key_Down},
    {u"Zoom in", u"\u653E\u5927", 6, Qt::Key_Plus}, {u"Zoom out", u"\u7F29\u5C0F", 5, Qt::Key_Minus},
};

// An enum value not listed here falls through to an empty text.
QString ArrangementText(Arrangement arrangement) {
  switch (arrangement) {
    case Arrangement::k1: return DesktopText(u"1 camera", u"1 \u753B\u9762");
    case Arrangement::k2x2: return DesktopText(u"2 \u00D7 2", u"2 \u00D7 2");
    case Arrangement::k3x3: return DesktopText(u"3 \u00D7 3", u"3 \u00D7 3");
    case Arrangement::k4x4: return DesktopText(u"4 \u00D7 4", u"4 \u00D7 4");
    case Arrangement::k1Plus5: return DesktopText(u"1 + 5", u"1 + 5");
    case Arrangement::k1Plus7: return DesktopText(u"1 + 7", u"1 + 7");
    case Arrangement::k1Plus12: return DesktopText(u"1 + 12", u"1 + 12");
  }
  return {};
}

// A small picture of the arrangement for its tool bar button and menu entry.
QIcon ArrangementIcon(Arrangement arrangement) {
  // The tiles are laid out in 34×34 and shifted by 3, which leaves a margin inside the 40×40 icon
  // for the 2-pixel pen.
  QPixmap pixmap(40, 40);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(QColor(200, 200, 205), 2));
  painter.setBrush(QColor(90, 90, 98));
  for (const TileRect& r : ArrangeTiles(arrangement, 34, 34)) {
    painter.drawRect(QRect(3 + r.x, 3 + r.y, r.width, r.height));
  }
  return QIcon(pixmap);
}

// The address of a login with its password hidden.
QString AddressWithoutPassword(const ServerRecord& login) {
  if (login.kind == kLoginKindRtsp) {
    QString address = ToQString(login.address);
    const int scheme = address.indexOf("://");
    const int at = address.indexOf('@', scheme + 3);
    const int colon = scheme >= 0 && at > 0 ? address.indexOf(':', scheme + 3) : -1;
    if (colon > 0 && colon < at) address.replace(colon + 1, at - colon - 1, "***");
    return address;
  }
  const QString scheme = login.kind == kLoginKindOnvif ? "onvif://" : "";
  return scheme + ToQString(login.user) + (login.user.empty() ? "" : "@") +
         ToQString(login.server) + ":" + ToQString(login.port);
}

}  // namespace

DesktopWindow::DesktopWindow(DesktopApp& app, int number) : app_(app), number_(number) {
  setObjectName(QString("DesktopWindow%1").arg(number));
  // The layout over its replay bar.
  auto* centre = new QWidget(this);
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The grid draws its streams from the application's hub, and the replay bar is bound to this
  // grid.
  grid_ = new TileGrid(app_.Hub(), centre);
  replayBar_ = new ReplayBar(*grid_, centre);
  column->addWidget(grid_, 1);
  column->addWidget(replayBar_);
  setCentralWidget(centre);
  // Messages from the replay bar stay in the status bar for 8 seconds.
  connect(replayBar_, &ReplayBar::message, this,
          [this](const QString& text) { statusBar()->showMessage(text, 8000); });
  MakeActions();
  MakeMenus();
  MakeToolBar();
  MakeCameraDock();
  // The labels are created after the dock, and UpdateStatusBar, which runs from LoginsChanged
  // below, writes into them.
  stateLabel_ = new QLabel(this);
  sizeLabel_ = new QLabel(this);
  rateLabel_ = new QLabel(this);
  statusBar()->addWidget(stateLabel_, 1);
  statusBar()->addPermanentWidget(sizeLabel_);
  statusBar()->addPermanentWidget(rateLabel_);

  connect(grid_, &TileGrid::selectionChanged, this, [this] { UpdateStatusBar(); });
  connect(grid_, &TileGrid::layoutChanged, this, [this] {
    UpdateArrangementChecks();
    // The arrangement buttons follow the grid, and the application is asked to save the state.
    app_.SaveStateSoon();
  });
  connect(grid_, &TileGrid::tileContextMenu, this, &DesktopWindow::ShowTileMenu);
  connect(grid_, &TileGrid::cameraDropped, this,
          [this](int tile, int row, int channel) {
            grid_->Select(tile);
            AssignCamera(tile, row, channel);
          });
  connect(grid_, &TileGrid::recordingDropped, this, [this](int tile, const QString& path) {
    grid_->Select(tile);
    // A recording file dropped on a tile opens there through the replay bar.
    replayBar_->OpenRecordingIn(tile, path);
  });
  // Frames, status changes and measured figures of each tile are reported to the application
  // together with this window.
  connect(grid_, &TileGrid::pictureShown, this, [this](int tile) { app_.ReportFrame(*this, tile); });
  connect(grid_, &TileGrid::tileStatusChanged, this,
          [this](int tile) { app_.ReportStatus(*this, tile); });
  connect(grid_, &TileGrid::tileZoomChanged, this, [this](int tile) { ReportZoom(tile); });
  connect(grid_, &TileGrid::tileFiguresMeasured, this,
          [this](int tile) { app_.ReportFigures(*this, tile); });
  // The timer belongs to the window, and its timeouts run RefreshStatus on the GUI thread.
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &DesktopWindow::RefreshStatus);
  refresh_.start();
  // These calls fill the list, the layout box and the texts. Retranslate calls LoginsChanged and
  // LayoutsChanged again itself.
  LoginsChanged();
  LayoutsChanged();
  Retranslate();
}

DesktopWindow::~DesktopWindow() {
  // The filter installed on the list's viewport in MakeCameraDock is removed before the children
  // are destroyed.
  cameraView_->viewport()->removeEventFilter(this);
  // QWidget's destructor deletes the children after this class is gone, and
  // some signal as they go (the dock's visibility): nothing of this window
  // may answer them then.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

void DesktopWindow::MakeActions() {
  // Named, so that tests and the widget map can tell them apart.
  auto make = [this](const char* name, QKeySequence shortcut = {}) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // The window's actions work while it is full screen without bars too.
    addAction(action);
    return action;
  };
  actions_.newWindow = make("newWindow", QKeySequence::New);
  actions_.closeWindow = make("closeWindow", QKeySequence::Close);
  actions_.quit = make("quit", QKeySequence::Quit);
  actions_.addCamera = make("addCamera", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  actions_.editCamera = make("editCamera");
  actions_.duplicateCamera = make("duplicateCamera");
  actions_.deleteCamera = make("deleteCamera");
  actions_.preferences = make("preferences", QKeySequence::Preferences);
  actions_.cameraList = make("cameraList", QKeySequence(Qt::Key_F9));
  // The camera list starts checked because the dock starts visible.
  actions_.cameraList->setCheckable(true);
  actions_.cameraList->setChecked(true);
  actions_.fullScreen = make("fullScreen", QKeySequence(Qt::Key_F11));
  actions_.fullScreen->setCheckable(true);
  actions_.enlarge = make("enlarge", QKeySequence(Qt::Key_Z));
  actions_.saveLayout = make("saveLayout", QKeySequence::Save);
  actions_.renameLayout = make("renameLayout");
  actions_.deleteLayout = make("deleteLayout");
  actions_.snapshot = make("snapshot", QKeySequence(Qt::Key_S));
  actions_.removeFromTile = make("removeFromTile", QKeySequence::Delete);
  actions_.properties = make("properties", QKeySequence(Qt::ALT | Qt::Key_Return));
  actions_.pictureAge = make("pictureAge", QKeySequence(Qt::Key_I));
  actions_.pictureAge->setCheckable(true);
  actions_.about = make("about");
  actions_.arrangements = new QActionGroup(this);
  // There is one checkable action per arrangement in an exclusive group. The (arrangement, action)
  // pairs serve UpdateArrangementChecks and Retranslate.
  for (Arrangement arrangement : kAllArrangements) {
    // "layout 1+5" and so on.
    QAction* action = make(("layout " + ArrangementName(arrangement)).c_str());
    action->setCheckable(true);
    action->setIcon(ArrangementIcon(arrangement));
    actions_.arrangements->addAction(action);
    actions_.arrangement.emplace_back(arrangement, action);
    connect(action, &QAction::triggered, this, [this, arrangement] { SetArrangement(arrangement); });
  }

  connect(actions_.newWindow, &QAction::triggered, this, [this] { app_.NewWindow(); });
  connect(actions_.closeWindow, &QAction::triggered, this, &QWidget::close);
  connect(actions_.quit, &QAction::triggered, this, [this] { app_.Quit(); });
  connect(actions_.addCamera, &QAction::triggered, this, &DesktopWindow::AddCamera);
  connect(actions_.editCamera, &QAction::triggered, this, &DesktopWindow::EditCamera);
  connect(actions_.duplicateCamera, &QAction::triggered, this, &DesktopWindow::DuplicateCamera);
  connect(actions_.deleteCamera, &QAction::triggered, this, &DesktopWindow::DeleteCamera);
  connect(actions_.preferences, &QAction::triggered, this, [this] {
    // The preferences hook may be empty. Picture settings and texts are applied in either case,
    // because the dialog may have changed both.
    if (app_.Hooks().preferences) app_.Hooks().preferences(this);
    app_.ApplyPictureSettings();
    Retranslate();
  });
  connect(actions_.about, &QAction::triggered, this, [this] {
    if (app_.Hooks().about) app_.Hooks().about(this);
  });
  connect(actions_.fullScreen, &QAction::triggered, this,
          [this](bool on) { SetLayoutFullScreen(on); });
  connect(actions_.enlarge, &QAction::triggered, this,
          [this] { grid_->ToggleEnlarged(grid_->Selected()); });
  connect(actions_.saveLayout, &QAction::triggered, this, &DesktopWindow::SaveLayoutInteractive);
  connect(actions_.renameLayout, &QAction::triggered, this, &DesktopWindow::RenameLayoutInteractive);
  connect(actions_.deleteLayout, &QAction::triggered, this, &DesktopWindow::DeleteLayoutInteractive);
  connect(actions_.snapshot, &QAction::triggered, this, [this] { SnapshotTile(grid_->Selected()); });
  connect(actions_.removeFromTile, &QAction::triggered, this,
          [this] { grid_->ClearTile(grid_->Selected()); });
  connect(actions_.pictureAge, &QAction::triggered, this, [this](bool on) {
    if (StreamTile* tile = grid_->Tile(grid_->Selected())) tile->SetFiguresShown(on);
  });
  connect(actions_.properties, &QAction::triggered, this,
          [this] { ShowProperties(grid_->Selected()); });
}

void DesktopWindow::MakeMenus() {
  // Menus start without titles. Retranslate sets them by position in menus_, so the order at the
  // end of this method must match its menuTitles list.
  QMenu* file = menuBar()->addMenu(QString());
  file->addAction(actions_.newWindow);
  file->addAction(replayBar_->ReplayActions().openRecording);
  // The Open recording action is also added to the window so that its shortcut works while the
  // menu bar is hidden in full screen.
  addAction(replayBar_->ReplayActions().openRecording);
  file->addSeparator();
  file->addAction(actions_.preferences);
  file->addSeparator();
  file->addAction(actions_.closeWindow);
  file->addAction(actions_.quit);
  QMenu* cameras = menuBar()->addMenu(QString());
  cameras->addAction(actions_.addCamera);
  cameras->addAction(actions_.editCamera);
  cameras->addAction(actions_.duplicateCamera);
  cameras->addAction(actions_.deleteCamera);
  QMenu* view = menuBar()->addMenu(QString());
  for (auto& [arrangement, action] : actions_.arrangement) view->addAction(action);
  view->addSeparator();
  layoutsMenu_ = view->addMenu(QString());
  view->addAction(actions_.saveLayout);
  view->addAction(actions_.renameLayout);
  view->addAction(actions_.deleteLayout);
  view->addSeparator();
  view->addAction(actions_.enlarge);
  view->addAction(actions_.fullScreen);
  view->addAction(actions_.cameraList);
  QMenu* tile = menuBar()->addMenu(QString());
  tile->addAction(actions_.snapshot);
  tile->addAction(actions_.removeFromTile);
  tile->addAction(actions_.properties);
  tile->addAction(actions_.pictureAge);
  // The check follows the selected tile.
  connect(tile, &QMenu::aboutToShow, this, [this] {
    const StreamTile* shown = grid_->Tile(grid_->Selected());
    actions_.pictureAge->setChecked(shown && shown->FiguresShown());
  });
  QMenu* replay = menuBar()->addMenu(QString());
  const ReplayBar::Actions& replayActions = replayBar_->ReplayActions();
  // The replay actions are added both to the menu and to the window for the same reason.
  for (QAction* action : {replayActions.replayLast, replayActions.playPause,
                          replayActions.stepBack, replayActions.stepForward,
                          replayActions.slower, replayActions.faster, replayActions.live}) {
    replay->addAction(action);
    addAction(action);
  }
  replay->addSeparator();
  replay->addAction(replayActions.exportLast);
  replay->addAction(replayActions.record);
  addAction(replayActions.exportLast);
  QMenu* help = menuBar()->addMenu(QString());
  help->addAction(actions_.about);
  // The order is File, Cameras, View, Tile, Replay, Help, which is the order of the titles in
  // Retranslate.
  menus_ = {file, cameras, view, tile, replay, help};
}

void DesktopWindow::MakeToolBar() {
  QToolBar* bar = addToolBar(QString());
  bar->setObjectName("MainToolBar");
  bar->setMovable(false);
  bar->setIconSize(QSize(22, 22));
  bar->addAction(actions_.addCamera);
  bar->addSeparator();
  for (auto& [arrangement, action] : actions_.arrangement) bar->addAction(action);
  bar->addSeparator();
  layoutBox_ = new QComboBox(bar);
  layoutBox_->setMinimumContentsLength(14);
  layoutBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  bar->addWidget(layoutBox_);
  // The "(unsaved layout)" entry carries empty data, so choosing it opens nothing.
  connect(layoutBox_, &QComboBox::activated, this, [this](int index) {
    const QString name = layoutBox_->itemData(index).toString();
    if (!name.isEmpty()) OpenLayout(name.toStdU16String());
  });
  bar->addAction(actions_.saveLayout);
  bar->addSeparator();
  bar->addAction(actions_.snapshot);
  bar->addAction(actions_.fullScreen);
  bar->addAction(actions_.newWindow);
}

void DesktopWindow::MakeCameraDock() {
  dock_ = new QDockWidget(this);
  dock_->setObjectName("CameraList");
  // The dock can be closed and moved but not floated.
  dock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  cameraView_ = new QTreeView(dock_);
  cameraView_->setModel(&model_);
  cameraView_->setHeaderHidden(true);
  // The list only starts drags. The grid accepts the drop and signals cameraDropped.
  cameraView_->setDragEnabled(true);
  cameraView_->setDragDropMode(QAbstractItemView::DragOnly);
  cameraView_->setContextMenuPolicy(Qt::CustomContextMenu);
  // PlayFromList already toggles a device node on double-click, and the built-in expansion would
  // undo that toggle.
  cameraView_->setExpandsOnDoubleClick(false);
  cameraView_->setUniformRowHeights(true);
  dock_->setWidget(cameraView_);
  // An empty list says how to fill it.
  emptyListHint_ = new QLabel(cameraView_->viewport());
  emptyListHint_->setObjectName("emptyListHint");
  emptyListHint_->setWordWrap(true);
  emptyListHint_->setAlignment(Qt::AlignCenter);
  emptyListHint_->setMargin(12);
  // Clicks and right-clicks pass through the hint to the list, so its context menu still works on
  // an empty list.
  emptyListHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  emptyListHint_->setForegroundRole(QPalette::PlaceholderText);
  emptyListHint_->setGeometry(cameraView_->viewport()->rect());
  cameraView_->viewport()->installEventFilter(this);
  addDockWidget(Qt::LeftDockWidgetArea, dock_);
  resizeDocks({dock_}, {260}, Qt::Horizontal);
  connect(cameraView_, &QTreeView::doubleClicked, this, &DesktopWindow::PlayFromList);
  connect(cameraView_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    // Enter in the list plays too (a double-click also activates: once is enough).
    if (QApplication::mouseButtons() == Qt::NoButton) PlayFromList(index);
  });
  connect(cameraView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu(this);
    const QModelIndex index = cameraView_->indexAt(pos);
    // Only camera rows carry a channel of 0 or more; device rows carry a negative one, which is
    // how PlayFromList tells them apart.
    if (index.isValid() && index.data(CameraListModel::kChannelRole).toInt() >= 0) {
      QAction* play = menu.addAction(DesktopText(u"Play in selected tile",
                                                 u"\u5728\u9009\u4E2D\u753B\u9762\u4E2D\u64AD\u653E"));
      connect(play, &QAction::triggered, this, [this, index] { PlayFromList(index); });
      menu.addSeparator();
    }
    menu.addAction(actions_.addCamera);
    if (index.isValid()) {
      menu.addAction(actions_.editCamera);
      menu.addAction(actions_.duplicateCamera);
      menu.addAction(actions_.deleteCamera);
    }
    // exec blocks until the menu closes. The menu lives on the stack together with its "Play"
    // entry.
    menu.exec(cameraView_->viewport()->mapToGlobal(pos));
  });
  // The dock's own close button and the View menu's entry agree.
  connect(dock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    // While the layout is full screen, the dock is hidden on purpose, and that must not uncheck
    // the menu entry that SetLayoutFullScreen restores from.
    if (!layoutFullScreen_) actions_.cameraList->setChecked(visible);
  });
  // The action's checked state after triggering shows or hides the dock.
  connect(actions_.cameraList, &QAction::triggered, dock_, &QWidget::setVisible);
}

bool DesktopWindow::eventFilter(QObject* watched, QEvent* event) {
  // The empty list's hint covers the list's area.
  if (emptyListHint_ && watched == cameraView_->viewport() && event->type() == QEvent::Resize)
    emptyListHint_->setGeometry(cameraView_->viewport()->rect());
  return QMainWindow::eventFilter(watched, event);
}

// Sets every text, tooltip and icon in the current language, so the same method serves both
// construction and a language change in preferences.
void DesktopWindow::Retranslate() {
  if (emptyListHint_) {
    emptyListHint_->setText(DesktopText(
        u"No cameras yet.\n\nAdd one with the + button of the tool bar, Cameras > Add camera "
        u"(Ctrl+Shift+A) or a right-click here.",
        u"\u8FD8\u6CA1\u6709\u6444\u50CF\u673A\u3002\n\n\u7528\u5DE5\u5177\u680F\u7684 + "
        u"\u6309\u94AE\u3001\u201C\u6444\u50CF\u673A > \u6DFB\u52A0\u6444\u50CF\u673A\u201D"
        u"\uFF08Ctrl+Shift+A\uFF09\u6216\u5728\u6B64\u53F3\u51FB\u6765\u6DFB\u52A0\u3002"));
  }
  actions_.newWindow->setText(DesktopText(u"&New window", u"\u65B0\u5EFA\u7A97\u53E3(&N)"));
  actions_.newWindow->setToolTip(DesktopText(u"Open another window with its own layout",
                                             u"\u6253\u5F00\u53E6\u4E00\u4E2A\u6709\u81EA\u5DF1\u5E03\u5C40\u7684\u7A97\u53E3"));
  actions_.newWindow->setIcon(DesktopIcon("window-new"));
  actions_.closeWindow->setText(DesktopText(u"&Close window", u"\u5173\u95ED\u7A97\u53E3(&C)"));
  actions_.quit->setText(DesktopText(u"&Quit", u"\u9000\u51FA(&Q)"));
  actions_.addCamera->setText(DesktopText(u"&Add camera...", u"\u6DFB\u52A0\u6444\u50CF\u673A(&A)..."));
  actions_.addCamera->setToolTip(DesktopText(u"Add a device, an RTSP camera or an ONVIF camera",
                                             u"\u6DFB\u52A0\u8BBE\u5907\u3001RTSP \u6444\u50CF\u673A\u6216 ONVIF \u6444\u50CF\u673A"));
  actions_.addCamera->setIcon(DesktopIcon("list-add"));
  actions_.editCamera->setText(DesktopText(u"&Edit camera...", u"\u7F16\u8F91\u6444\u50CF\u673A(&E)..."));
  actions_.editCamera->setIcon(DesktopIcon("document-edit"));
  actions_.duplicateCamera->setIcon(DesktopIcon("edit-copy"));
  actions_.deleteCamera->setIcon(DesktopIcon("edit-delete"));
  actions_.properties->setIcon(DesktopIcon("document-properties"));
  actions_.duplicateCamera->setText(DesktopText(u"D&uplicate camera", u"\u590D\u5236\u6444\u50CF\u673A(&U)"));
  actions_.deleteCamera->setText(DesktopText(u"&Delete camera...", u"\u5220\u9664\u6444\u50CF\u673A(&D)..."));
  actions_.preferences->setText(DesktopText(u"&Preferences...", u"\u9996\u9009\u9879(&P)..."));
  actions_.cameraList->setText(DesktopText(u"Camera &list", u"\u6444\u50CF\u673A\u5217\u8868(&L)"));
  actions_.fullScreen->setText(DesktopText(u"&Full screen", u"\u5168\u5C4F(&F)"));
  actions_.fullScreen->setToolTip(DesktopText(u"The whole layout full screen (F11; Esc leaves)",
                                              u"\u6574\u4E2A\u5E03\u5C40\u5168\u5C4F\uFF08F11\uFF1BEsc \u9000\u51FA\uFF09"));
  actions_.fullScreen->setIcon(DesktopIcon("view-fullscreen"));
  actions_.enlarge->setText(DesktopText(u"&Enlarge tile", u"\u653E\u5927\u753B\u9762(&E)"));
  actions_.saveLayout->setText(DesktopText(u"&Save layout...", u"\u4FDD\u5B58\u5E03\u5C40(&S)..."));
  actions_.saveLayout->setToolTip(DesktopText(u"Save this layout by name",
                                              u"\u6309\u540D\u79F0\u4FDD\u5B58\u6B64\u5E03\u5C40"));
  actions_.saveLayout->setIcon(DesktopIcon("document-save"));
  actions_.renameLayout->setText(DesktopText(u"&Rename layout...", u"\u91CD\u547D\u540D\u5E03\u5C40(&R)..."));
  actions_.deleteLayout->setText(DesktopText(u"Delete layout...", u"\u5220\u9664\u5E03\u5C40..."));
  actions_.snapshot->setText(DesktopText(u"S&napshot", u"\u6293\u62CD(&N)"));
  actions_.snapshot->setToolTip(DesktopText(u"Store the selected tile's picture as a JPEG (S)",
                                            u"\u5C06\u9009\u4E2D\u753B\u9762\u4FDD\u5B58\u4E3A JPEG\uFF08S\uFF09"));
  actions_.snapshot->setIcon(DesktopIcon("camera-photo"));
  actions_.removeFromTile->setText(DesktopText(u"&Remove from tile", u"\u4ECE\u753B\u9762\u79FB\u9664(&R)"));
  actions_.properties->setText(DesktopText(u"&Properties...", u"\u5C5E\u6027(&P)..."));
  actions_.pictureAge->setText(DesktopText(u"Picture &age and rates",
                                           u"\u753B\u9762\u5EF6\u8FDF\u4E0E\u901F\u7387(&A)"));
  actions_.pictureAge->setToolTip(
      DesktopText(u"Show how old the picture is, the picture and bit rates and the losses (I)",
                  u"\u663E\u793A\u753B\u9762\u5EF6\u8FDF\u3001\u5E27\u7387\u3001\u7801\u7387\u548C\u4E22\u5305\uFF08I\uFF09"));
  actions_.about->setText(DesktopText(u"&About Tolvik", u"\u5173\u4E8E Tolvik(&A)"));
  for (auto& [arrangement, action] : actions_.arrangement) {
    action->setText(ArrangementText(arrangement));
    action->setToolTip(DesktopText(u"Layout ", u"\u5E03\u5C40 ") + ArrangementText(arrangement));
  }
  const QString menuTitles[] = {
      DesktopText(u"&File", u"\u6587\u4EF6(&F)"), DesktopText(u"&Cameras", u"\u6444\u50CF\u673A(&C)"),
      DesktopText(u"&View", u"\u67E5\u770B(&V)"), DesktopText(u"&Tile", u"\u753B\u9762(&T)"),
      DesktopText(u"&Replay", u"\u56DE\u653E(&R)"), DesktopText(u"&Help", u"\u5E2E\u52A9(&H)")};
  // The menus are titled by index, which matches the order set in MakeMenus.
  for (size_t i = 0; i < menus_.size(); ++i) menus_[i]->setTitle(menuTitles[i]);
  replayBar_->Retranslate();
  layoutsMenu_->setTitle(DesktopText(u"Saved &layouts", u"\u5DF2\u4FDD\u5B58\u7684\u5E03\u5C40(&L)"));
  dock_->setWindowTitle(DesktopText(u"Cameras", u"\u6444\u50CF\u673A"));
  // The list and the layout box hold translated texts too, such as "(unsaved layout)", so they are
  // rebuilt.
  LoginsChanged();
  LayoutsChanged();
  UpdateTitle();
  UpdateStatusBar();
  grid_->update();
}

void DesktopWindow::UpdateTitle() {
  QString title = "Tolvik";
  // With a layout named "Lobby" in the second window, the title reads "Tolvik — Lobby [2]".
  if (!layoutName_.empty()) title += QString::fromUtf8(" \u2014 ") + ToQString(layoutName_);
  // The window number is shown only from the second window on.
  if (number_ > 1) title += QString(" [%1]").arg(number_);
  setWindowTitle(title);
}

void DesktopWindow::UpdateArrangementChecks() {
  for (auto& [arrangement, action] : actions_.arrangement) {
    // Exactly one arrangement action matches the grid's arrangement.
    action->setChecked(arrangement == grid_->CurrentArrangement());
  }
}

void DesktopWindow::UpdateStatusBar() {
  StreamTile* tile = grid_->Tile(grid_->Selected());
  QString state;
  QString size;
  QString rate;
  // An empty selected tile reads, for example, "Tile 1: empty" when the first tile is selected.
  if (!tile || !tile->HasCamera()) {
    state = DesktopText(u"Tile %1: empty", u"\u753B\u9762 %1\uFF1A\u7A7A").arg(grid_->Selected() + 1);
  } else {
    const std::shared_ptr<StreamSupervisor>& stream = tile->Stream();
    const StreamStatus status = stream->Status();
    state = ToQString(CameraName(tile->Login(), tile->Channel())) + ": " +
            ToQString(StreamStatusText(status, MonotonicMs()));
    // A frozen picture is never taken for live here either.
    if (tile->Stale() && status.state != StreamState::kStale)
      state += QString::fromUtf8(" \u00B7 ") + tile->StateText();
    // Size and bit rate are shown only once the stream reports them, and otherwise they stay
    // blank.
    if (stream->PictureWidth() > 0)
      size = QString("%1 \u00D7 %2").arg(stream->PictureWidth()).arg(stream->PictureHeight());
    if (stream->BitRate() > 0) rate = QString("%1 kbit/s").arg(stream->BitRate());
  }
  stateLabel_->setText(state);
  sizeLabel_->setText(size);
  rateLabel_->setText(rate);
}

void DesktopWindow::RefreshStatus() {
  grid_->RefreshStatus();
  // The list asks the application for the state of each login and channel it shows.
  model_.RefreshStates([this](const ServerRecord& login, int channel) {
    return app_.StatusOf(login, channel);
  });
  UpdateStatusBar();
}

LayoutValue DesktopWindow::CurrentLayout() const {
  LayoutValue layout = grid_->Layout();
  // The grid knows nothing of the name, so the window adds its own.
  layout.name = layoutName_;
  return layout;
}

void DesktopWindow::ShowLayout(const LayoutValue& layout) {
  layoutName_ = layout.name;
  // The layout's tiles are matched against the application's current logins.
  grid_->ShowLayout(layout, app_.Logins());
  UpdateArrangementChecks();
  UpdateTitle();
  // The layout box and the menu are rebuilt so that they check the layout now shown.
  LayoutsChanged();
  app_.SaveStateSoon();
}

void DesktopWindow::SetArrangement(Arrangement arrangement) {
  grid_->SetArrangement(arrangement);
  UpdateArrangementChecks();
}

bool DesktopWindow::SaveLayoutAs(const std::u16string& name) {
  // An empty name saves nothing and returns false.
  if (name.empty()) return false;
  LayoutValue layout = grid_->Layout();
  layout.name = name;
  layoutName_ = name;
  // The named copy of the grid's layout is handed to the application, which keeps the saved
  // layouts.
  app_.PutLayout(layout);
  UpdateTitle();
  return true;
}

bool DesktopWindow::OpenLayout(const std::u16string& name) {
  const LayoutValue* layout = app_.State().FindLayout(name);
  if (!layout) return false;
  ShowLayout(*layout);
  return true;
}

bool DesktopWindow::AssignCamera(int tile, int row, int channel) {
  const std::vector<ServerRecord>& logins = app_.Logins();
  // The row must index a current login, and the tile must exist in the grid.
  if (row < 0 || row >= static_cast<int>(logins.size()) || !grid_->Tile(tile)) return false;
  // A device offers kDeviceCameras channels, and every other login offers only channel 0: channel
  // 1 of an RTSP login is refused.
  if (channel < 0 || channel >= (logins[row].IsDevice() ? kDeviceCameras : 1)) return false;
  grid_->Assign(tile, logins[row], channel);
  UpdateStatusBar();
  return true;
}

void DesktopWindow::SetLayoutFullScreen(bool on) {
  // A repeated call is ignored, so dockWasVisible_ and normalRect_ are not overwritten with
  // full-screen values.
  if (on == layoutFullScreen_) return;
  layoutFullScreen_ = on;
  if (on) {
    // The dock's visibility is remembered so that leaving full screen restores it instead of
    // always showing it.
    dockWasVisible_ = dock_->isVisible();
    menuBar()->hide();
    for (QToolBar* bar : findChildren<QToolBar*>()) bar->hide();
    dock_->hide();
    statusBar()->hide();
    // The normal geometry is taken before the window goes full screen, and it is restored after
    // showNormal below.
    normalRect_ = geometry();
    // The geometry too (before the state: setting it after would leave full
    // screen): without a window manager nobody else sets it.
    if (QScreen* shown = screen()) setGeometry(shown->geometry());
    showFullScreen();
  } else {
    menuBar()->show();
    for (QToolBar* bar : findChildren<QToolBar*>()) bar->show();
    dock_->setVisible(dockWasVisible_);
    statusBar()->show();
    showNormal();
    if (normalRect_.isValid()) setGeometry(normalRect_);
  }
  // The check keeps the action in step when Esc or a script leaves full screen rather than the
  // action itself.
  actions_.fullScreen->setChecked(on);
  app_.SaveStateSoon();
}

void DesktopWindow::LoginsChanged() {
  // Keeps the expanded devices and the selected camera across a rebuild.
  const QModelIndex current = cameraView_ ? cameraView_->currentIndex() : QModelIndex();
  const int currentRow = current.isValid() ? current.data(CameraListModel::kLoginRowRole).toInt() : -1;
  const int currentChannel = current.isValid() ? current.data(CameraListModel::kChannelRole).toInt() : -1;
  model_.SetLogins(app_.Logins());
  // Every device shows its cameras, ready to be dragged onto a tile.
  if (cameraView_) cameraView_->expandAll();
  if (emptyListHint_) emptyListHint_->setVisible(model_.rowCount() == 0);
  if (cameraView_ && currentRow >= 0) {
    // A device row is found again by its row alone; a camera is found by row and channel. If the
    // row no longer exists, no selection is made.
    const QModelIndex again = currentChannel >= 0 ? model_.CameraIndex(currentRow, currentChannel)
                                                  : model_.index(currentRow, 0);
    if (again.isValid()) cameraView_->setCurrentIndex(again);
  }
  // The rebuilt list gets its states at once instead of waiting for the next timer tick.
  RefreshStatus();
}

void DesktopWindow::LayoutsChanged() {
  // Nothing is filled before the tool bar and the View menu exist.
  if (!layoutBox_ || !layoutsMenu_) return;
  layoutBox_->clear();
  layoutsMenu_->clear();
  // The first entry stands for an unsaved layout and carries empty data.
  layoutBox_->addItem(DesktopText(u"(unsaved layout)", u"\uFF08\u672A\u4FDD\u5B58\u7684\u5E03\u5C40\uFF09"), QString());
  for (const LayoutValue& layout : app_.State().layouts) {
    const QString name = ToQString(layout.name);
    // The item data is the name, which findData looks up below.
    layoutBox_->addItem(ArrangementIcon(layout.arrangement), name, name);
    QAction* open = layoutsMenu_->addAction(ArrangementIcon(layout.arrangement), name);
    open->setCheckable(true);
    // Only the window's own layout is checked in the menu.
    open->setChecked(layout.name == layoutName_);
    connect(open, &QAction::triggered, this, [this, name] { OpenLayout(name.toStdU16String()); });
  }
  if (app_.State().layouts.empty()) {
    layoutsMenu_->addAction(DesktopText(u"(none saved)", u"\uFF08\u65E0\uFF09"))->setEnabled(false);
  }
  const int index = layoutBox_->findData(ToQString(layoutName_));
  // An unsaved layout, or a name no longer among the saved ones, selects the first entry.
  layoutBox_->setCurrentIndex(index >= 0 && !layoutName_.empty() ? index : 0);
  layoutBox_->setToolTip(DesktopText(u"Saved layouts", u"\u5DF2\u4FDD\u5B58\u7684\u5E03\u5C40"));
  // Renaming and deleting need a named layout.
  actions_.renameLayout->setEnabled(!layoutName_.empty());
  actions_.deleteLayout->setEnabled(!layoutName_.empty());
}

int DesktopWindow::CurrentLoginRow() const {
  const QModelIndex index = cameraView_->currentIndex();
  // Both device rows and camera rows carry their login row, so camera actions work on either.
  return index.isValid() ? index.data(CameraListModel::kLoginRowRole).toInt() : -1;
}

void DesktopWindow::PlayFromList(const QModelIndex& index) {
  if (!index.isValid()) return;
  const int channel = index.data(CameraListModel::kChannelRole).toInt();
  // A negative channel marks a device node, which toggles open or closed instead of playing.
  if (channel < 0) {
    cameraView_->setExpanded(index, !cameraView_->isExpanded(index));
    return;
  }
  // The camera plays in the selected tile, and AssignCamera refuses indexes that are out of range.
  AssignCamera(grid_->Selected(), index.data(CameraListModel::kLoginRowRole).toInt(), channel);
}

namespace {

// The standard buttons in the application's language (Qt's own texts stay English).
QString OkText() { return DesktopText(u"OK", u"\u786E\u5B9A"); }
QString CancelText() { return DesktopText(u"Cancel", u"\u53D6\u6D88"); }

// Asks for a name; empty when cancelled.
QString AskName(QWidget* parent, const QString& title, const QString& label, const QString& initial) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(title);
  dialog.setLabelText(label);
  dialog.setTextValue(initial);
  dialog.setOkButtonText(OkText());
  dialog.setCancelButtonText(CancelText());
  // The name is trimmed, so cancelling and a name of only spaces both give an empty result.
  return dialog.exec() == QDialog::Accepted ? dialog.textValue().trimmed() : QString();
}

// Asks before deleting; true when the user chose Delete.
bool ConfirmDelete(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  QPushButton* remove = box.addButton(DesktopText(u"Delete", u"\u5220\u9664"),
                                      QMessageBox::DestructiveRole);
  // Cancel is the default button, so Enter does not delete.
  box.setDefaultButton(box.addButton(CancelText(), QMessageBox::RejectRole));
  box.exec();
  // Only the Delete button counts as confirmation; closing the box in any other way returns false.
  return box.clickedButton() == remove;
}

void Tell(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
  box.addButton(OkText(), QMessageBox::AcceptRole);
  box.exec();
}

}  // namespace

void DesktopWindow::AddCamera() {
  if (!app_.Hooks().editCamera) return;
  // A null `existing` asks the dialog for a new camera.
  const std::optional<ServerRecord> login = app_.Hooks().editCamera(this, nullptr);
  if (!login) return;
  if (!SaveLogin(*login)) {
    Tell(this, QMessageBox::Warning, "Tolvik",
         DesktopText(u"The camera could not be saved.", u"\u65E0\u6CD5\u4FDD\u5B58\u6444\u50CF\u673A\u3002"));
  }
  // Logins are reloaded whether the save worked or not.
  app_.ReloadLogins();
}

void DesktopWindow::EditCamera() {
  const int row = CurrentLoginRow();
  // The logins are copied, so the pointer passed to the dialog stays valid while the dialog runs,
  // even if the application reloads its logins meanwhile.
  const std::vector<ServerRecord> logins = app_.Logins();
  if (row < 0 || row >= static_cast<int>(logins.size()) || !app_.Hooks().editCamera) return;
  const std::optional<ServerRecord> login = app_.Hooks().editCamera(this, &logins[row]);
  if (!login) return;
  // The saved login at this row is replaced, and a failure is shown in a message box.
  if (!ReplaceSavedLogin(row, *login)) {
    Tell(this, QMessageBox::Warning, "Tolvik",
         DesktopText(u"The camera could not be saved.", u"\u65E0\u6CD5\u4FDD\u5B58\u6444\u50CF\u673A\u3002"));
  }
  app_.ReloadLogins();
}

void DesktopWindow::DuplicateCamera() {
  const int row = CurrentLoginRow();
  const std::vector<ServerRecord> logins = app_.Logins();
  if (row < 0 || row >= static_cast<int>(logins.size()) || !app_.Hooks().editCamera) return;
  // A copy is another login only once something that reaches the camera
  // differs, so the copy opens in the camera dialog to be changed.
  ServerRecord copy = logins[row];
  // The note gets a copy suffix in the current language.
  copy.note += DesktopText(u" (copy)", u"\uFF08\u526F\u672C\uFF09").toStdU16String();
  const std::optional<ServerRecord> login = app_.Hooks().editCamera(this, &copy);
  if (!login) return;
  // The edited copy is saved as an additional login; the original row is left as it was.
  SaveLogin(*login);
  app_.ReloadLogins();
}

void DesktopWindow::DeleteCamera() {
  const int row = CurrentLoginRow();
  const std::vector<ServerRecord> logins = app_.Logins();
  if (row < 0 || row >= static_cast<int>(logins.size())) return;
  const QString name = ToQString(LoginName(logins[row]));
  if (!ConfirmDelete(
          this, DesktopText(u"Delete camera", u"\u5220\u9664\u6444\u50CF\u673A"),
          DesktopText(u"Delete \u201C%1\u201D from the saved cameras?",
                      u"\u4ECE\u5DF2\u4FDD\u5B58\u7684\u6444\u50CF\u673A\u4E2D\u5220\u9664\u201C%1\u201D\uFF1F")
              .arg(name)))
    return;
  // The row is removed from the saved logins, and the reload rebuilds the list in every window.
  RemoveSavedLogin(row);
  app_.ReloadLogins();
}

void DesktopWindow::SaveLayoutInteractive() {
  const QString name =
      AskName(this, DesktopText(u"Save layout", u"\u4FDD\u5B58\u5E03\u5C40"),
              DesktopText(u"Name of the layout:", u"\u5E03\u5C40\u540D\u79F0\uFF1A"),
              ToQString(layoutName_));
  // A cancelled or empty name saves nothing.
  if (!name.isEmpty()) SaveLayoutAs(name.toStdU16String());
}

void DesktopWindow::RenameLayoutInteractive() {
  if (layoutName_.empty()) return;
  const QString name =
      AskName(this, DesktopText(u"Rename layout", u"\u91CD\u547D\u540D\u5E03\u5C40"),
              DesktopText(u"New name:", u"\u65B0\u540D\u79F0\uFF1A"), ToQString(layoutName_));
  if (name.isEmpty()) return;
  const std::u16string old = layoutName_;
  // After a successful rename, every window that shows the old name takes the new one, including
  // this window.
  if (app_.RenameLayout(old, name.toStdU16String())) {
    for (DesktopWindow* window : app_.Windows()) {
      if (window->layoutName_ == old) {
        window->layoutName_ = name.toStdU16String();
        window->UpdateTitle();
        window->LayoutsChanged();
      }
    }
  }
}

void DesktopWindow::DeleteLayoutInteractive() {
  if (layoutName_.empty()) return;
  if (!ConfirmDelete(this, DesktopText(u"Delete layout", u"\u5220\u9664\u5E03\u5C40"),
                     DesktopText(u"Delete the saved layout \u201C%1\u201D?",
                                 u"\u5220\u9664\u5DF2\u4FDD\u5B58\u7684\u5E03\u5C40\u201C%1\u201D\uFF1F")
                         .arg(ToQString(layoutName_))))
    return;
  const std::u16string old = layoutName_;
  app_.RemoveLayout(old);
  // Windows that showed the deleted layout keep their tiles but become unsaved.
  for (DesktopWindow* window : app_.Windows()) {
    if (window->layoutName_ == old) {
      window->layoutName_.clear();
      window->UpdateTitle();
    }
  }
  app_.RemoveLayout(old);
}

std::string DesktopWindow::SnapshotTile(int tile) {
  StreamTile* shown = grid_->Tile(tile);
  QSize size;
  // PictureCopy fills `size`. A missing tile or a tile without a picture gives an empty vector.
  const std::vector<uint16_t> picture = shown ? shown->PictureCopy(&size) : std::vector<uint16_t>{};
  std::string path;
  QString failure;
  if (picture.empty()) {
    failure = DesktopText(u"No picture to store in this tile.",
                          u"\u6B64\u753B\u9762\u6CA1\u6709\u53EF\u4FDD\u5B58\u7684\u56FE\u50CF\u3002");
  } else {
    // Into the folder the preferences name, saying why when it fails.
    const SnapshotResult result =
        WriteSnapshot(picture.data(), size.width(), size.height(),
                      WideToUtf8(SnapshotFolder(GetSettingsStore())), CurrentSnapshotTime());
    path = result.path;
    // An empty path means the write failed, and SnapshotFailureText gives the reason in the
    // current language.
    if (path.empty()) failure = SnapshotFailureText(result, IsEnglish());
  }
  // The result stays in the status bar for 5 seconds, and the hook receives either the path or the
  // failure text.
  statusBar()->showMessage(path.empty() ? failure
                                        : DesktopText(u"Snapshot stored: ", u"\u6293\u62CD\u5DF2\u4FDD\u5B58\uFF1A") +
                                              QString::fromStdString(path),
                           5000);
  if (app_.Hooks().snapshotTaken) app_.Hooks().snapshotTaken(this, path, failure);
  return path;
}

void DesktopWindow::SendPtz(int tile, int code) {
  StreamTile* shown = grid_->Tile(tile);
  if (!shown || !shown->HasCamera()) return;
  std::shared_ptr<StreamSupervisor> stream = shown->Stream();
  // The move starts now and is stopped after kPtzMoveMs. The stream is captured by its shared_ptr,
  // so the stop reaches the same stream even if the tile changes camera in the meantime.
  stream->Control(kControlPtz, code, 0);
  QTimer::singleShot(kPtzMoveMs, this, [stream] { stream->Control(kControlPtz, 0, 0); });
}

void DesktopWindow::AddStreamChoice(QMenu& menu, int tile) {
  struct Entry {
    StreamChoice choice;
    const char16_t* english;
    const char16_t* chinese;
  };
  static constexpr Entry kEntries[] = {
      {StreamChoice::kAuto, u"&Automatic (by tile size)", u"\u81EA\u52A8\uFF08\u6309\u753B\u9762\u5927\u5C0F\uFF09(&A)"},
      {StreamChoice::kMain, u"&Main stream", u"\u4E3B\u7801\u6D41(&M)"},
      {StreamChoice::kSub, u"&Sub-stream", u"\u5B50\u7801\u6D41(&S)"},
  };
  StreamTile* shown = grid_->Tile(tile);
  QMenu* streams = menu.addMenu(DesktopText(u"&Stream", u"\u7801\u6D41(&S)"));
  // The submenu is still shown for an empty tile, but disabled.
  streams->setEnabled(shown && shown->HasCamera());
  auto* group = new QActionGroup(streams);
  for (const Entry& entry : kEntries) {
    QAction* action = streams->addAction(DesktopText(entry.english, entry.chinese));
    action->setCheckable(true);
    // The entry that matches the tile's current choice is checked.
    action->setChecked(grid_->TileStream(tile) == entry.choice);
    group->addAction(action);
    const StreamChoice choice = entry.choice;
    connect(action, &QAction::triggered, this, [this, tile, choice] { grid_->SetTileStream(tile, choice); });
  }
}

void DesktopWindow::ReportZoom(int tile) {
  const StreamTile* shown = grid_->Tile(tile);
  if (!shown) return;
  const ZoomRect part = shown->Zoom().Shown();
  // The fields are written into a 200-byte buffer, with the scale to 3 decimals and the shown part
  // of the picture as four fractions to 4 decimals.
  char fields[200];
  snprintf(fields, sizeof fields,
           "\"event\":\"zoom\",\"window\":%d,\"tile\":%d,\"scale\":%.3f,"
           "\"shown\":[%.4f,%.4f,%.4f,%.4f]",
           number_, tile + 1, shown->Zoom().Scale(), part.x, part.y, part.width, part.height);
  app_.ReportEvent(fields);
}

bool DesktopWindow::HasPtz(int tile) const {
  StreamTile* shown = grid_->Tile(tile);
  // PTZ is offered only for device logins and ONVIF logins that have a camera in the tile.
  return shown && shown->HasCamera() &&
         (shown->Login().IsDevice() || shown->Login().kind == kLoginKindOnvif);
}

void DesktopWindow::ShowTileMenu(int tile, QPoint globalPos) {
  // A right-click selects its tile first, so actions that work on the selected tile act on it.
  grid_->Select(tile);
  StreamTile* shown = grid_->Tile(tile);
  QMenu menu(this);
  const bool hasCamera = shown && shown->HasCamera();
  QAction* alone = menu.addAction(DesktopIcon("window-new"),
                                  DesktopText(u"Open alone in a new window",
                                              u"\u5728\u65B0\u7A97\u53E3\u4E2D\u5355\u72EC\u6253\u5F00"));
  alone->setEnabled(hasCamera);
  connect(alone, &QAction::triggered, this, [this, tile] { OpenAlone(tile); });
  // The label depends on whether this very tile is enlarged.
  QAction* enlarge = menu.addAction(grid_->Enlarged() == tile
                                        ? DesktopText(u"Back to the layout", u"\u8FD4\u56DE\u5E03\u5C40")
                                        : DesktopText(u"Enlarge", u"\u653E\u5927"));
  // The shortcut is only shown as a hint here, because this entry toggles the clicked tile.
  enlarge->setShortcut(actions_.enlarge->shortcut());
  connect(enlarge, &QAction::triggered, this, [this, tile] { grid_->ToggleEnlarged(tile); });
  menu.addAction(actions_.fullScreen);
  AddStreamChoice(menu, tile);
  menu.addSeparator();
  menu.addAction(actions_.snapshot);
  if (HasPtz(tile)) {
    QMenu* ptz = menu.addMenu(DesktopText(u"PTZ", u"\u4E91\u53F0"));
    for (const PtzMove& move : kPtzMoves) {
      const int code = move.code;
      connect(ptz->addAction(DesktopText(move.english, move.chinese)), &QAction::triggered, this,
              [this, tile, code] { SendPtz(tile, code); });
    }
  }
  menu.addSeparator();
  replayBar_->AddTileEntries(menu, tile);
  menu.addSeparator();
  menu.addAction(actions_.removeFromTile);
  menu.addAction(actions_.properties);
  actions_.pictureAge->setChecked(hasCamera && shown->FiguresShown());
  menu.addAction(actions_.pictureAge);
  // The shared actions are disabled for an empty tile only while the menu is open, and re-enabled
  // after exec so that their shortcuts keep working.
  actions_.snapshot->setEnabled(hasCamera);
  actions_.removeFromTile->setEnabled(hasCamera);
  actions_.properties->setEnabled(hasCamera);
  menu.exec(globalPos);
  actions_.snapshot->setEnabled(true);
  actions_.removeFromTile->setEnabled(true);
  actions_.properties->setEnabled(true);
}

void DesktopWindow::OpenAlone(int tile) {
  StreamTile* shown = grid_->Tile(tile);
  // Only a tile that has a camera can open alone.
  if (!shown || !shown->Camera()) return;
  WindowPlace place;
  place.layout.arrangement = Arrangement::k1;
  // The new window gets a one-tile arrangement holding this tile's camera.
  place.layout.tiles = {*shown->Camera()};
  app_.NewWindow(&place);
}

void DesktopWindow::ShowProperties(int tile) {
  const QString text = PropertiesText(tile);
  // An empty tile shows no box.
  if (text.isEmpty()) return;
  Tell(this, QMessageBox::Information, DesktopText(u"Properties", u"\u5C5E\u6027"), text);
}

QString DesktopWindow::PropertiesText(int tile) const {
  StreamTile* shown = grid_->Tile(tile);
  if (!shown || !shown->HasCamera()) return {};
  const std::shared_ptr<StreamSupervisor>& stream = shown->Stream();
  const StreamStatus status = stream->Status();
  QString text;
  text += DesktopText(u"Camera: ", u"\u6444\u50CF\u673A\uFF1A") +
          ToQString(CameraName(shown->Login(), shown->Channel())) + "\n";
  text += DesktopText(u"Address: ", u"\u5730\u5740\uFF1A") + AddressWithoutPassword(shown->Login()) + "\n";
  text += DesktopText(u"State: ", u"\u72B6\u6001\uFF1A") +
          ToQString(StreamStatusText(status, MonotonicMs())) + "\n";
  if (stream->PictureWidth() > 0) {
    text += DesktopText(u"Picture: ", u"\u56FE\u50CF\uFF1A") +
            QString("%1 \u00D7 %2\n").arg(stream->PictureWidth()).arg(stream->PictureHeight());
  }
  const int codec = stream->Pictures().Codec();
  if (codec >= 0) {
    // The codec index selects a name, and an index of 3 or more is shown as "-".
    const char* names[] = {"H.264", "H.265", "MJPEG"};
    text += DesktopText(u"Codec: ", u"\u7F16\u7801\uFF1A") +
            (codec < 3 ? QString(names[codec]) : QString("-")) + "\n";
  }
  if (shown->PictureRate() > 0) {
    text += DesktopText(u"Frame rate: ", u"\u5E27\u7387\uFF1A") +
            QString::number(shown->PictureRate(), 'f', 1) + DesktopText(u" fps", u" \u5E27/\u79D2") + "\n";
  }
  text += DesktopText(u"Bit rate: ", u"\u7801\u7387\uFF1A") +
          (stream->BitRate() > 0 ? QString("%1 kbit/s").arg(stream->BitRate()) : QString("-")) + "\n";
  text += DesktopText(u"Pictures: ", u"\u5E27\u6570\uFF1A") + QString::number(status.pictures);
  // What the camera keeps for replay, and all cameras together against the cap.
  text += "\n" + DesktopText(u"Replay memory: ", u"\u56DE\u653E\u5185\u5B58\uFF1A");
  if (const ReplayBuffer* replay = stream->Replay()) {
    const ReplaySpan span = replay->Span();
    // Memory is shown in MiB to one decimal, and the span in whole seconds: 52428800 bytes over
    // 90000 ms gives "50.0 MiB, 90 s".
    text += QString("%1 MiB, %2 s").arg(replay->MemoryBytes() / 1048576.0, 0, 'f', 1)
                .arg(span.Empty() ? 0 : (span.lastWallMs - span.firstWallMs) / 1000);
    if (const ReplayMemoryPool* pool = app_.Hub().ReplayPool()) {
      text += DesktopText(u" (all cameras ", u"\uFF08\u5168\u90E8\u6444\u50CF\u673A ") +
              QString("%1 / %2 MiB").arg(pool->UsedBytes() / 1048576.0, 0, 'f', 1)
                  .arg(pool->LimitBytes() >> 20) +
              DesktopText(u")", u"\uFF09");
    }
    if (!shown->ReplayRefusal().isEmpty()) text += " - " + shown->ReplayRefusal();
  } else {
    text += DesktopText(u"off", u"\u5173\u95ED");
  }
  return text;
}

void DesktopWindow::closeEvent(QCloseEvent* event) {
  // The application is told about the window before the close is accepted.
  app_.WindowClosing(this);
  event->accept();
}

void DesktopWindow::keyPressEvent(QKeyEvent* event) {
  // Esc first leaves full screen, then leaves an enlarged tile. Otherwise it goes on to the base
  // class.
  if (event->key() == Qt::Key_Escape) {
    if (layoutFullScreen_) {
      SetLayoutFullScreen(false);
      return;
    }
    if (grid_->Enlarged() >= 0) {
      grid_->ToggleEnlarged(grid_->Enlarged());
      return;
    }
  }
  // The keys of the skinned window: arrows, + and - steer the selected
  // tile's camera while held; 1-9 and 0 select tiles 1-10.
  for (const PtzMove& move : kPtzMoves) {
    if (event->key() != move.key) continue;
    // Auto-repeats are ignored, and only one key steers at a time. The stream is kept so that the
    // release stops the same stream even if the selection changes.
    if (!event->isAutoRepeat() && !ptzStream_ && HasPtz(grid_->Selected())) {
      ptzKey_ = move.key;
      ptzStream_ = grid_->Tile(grid_->Selected())->Stream();
      ptzStream_->Control(kControlPtz, move.code, 0);
    }
    // PTZ keys are consumed even when the selected tile has no PTZ.
    return;
  }
  // 0 returns a zoomed tile to its whole picture; else it selects tile 10.
  if (event->key() == Qt::Key_0 && event->modifiers() == Qt::NoModifier) {
    StreamTile* selected = grid_->Tile(grid_->Selected());
    if (selected && selected->Zoom().Zoomed()) {
      selected->ResetZoom();
      return;
    }
  }
  if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9 && event->modifiers() == Qt::NoModifier) {
    // Keys 1 to 9 select tiles 0 to 8, and 0 selects tile 9, so "3" selects the third tile.
    const int tile = event->key() == Qt::Key_0 ? 9 : event->key() - Qt::Key_1;
    // A number beyond the grid's tile count is ignored, but the key is still consumed.
    if (tile < grid_->TileCount()) grid_->Select(tile);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void DesktopWindow::keyReleaseEvent(QKeyEvent* event) {
  // Only releasing the key that started the move stops it, with code 0.
  if (!event->isAutoRepeat() && ptzStream_ && event->key() == ptzKey_) {
    ptzStream_->Control(kControlPtz, 0, 0);
    ptzStream_.reset();
    ptzKey_ = 0;
    return;
  }
  QMainWindow::keyReleaseEvent(event);
}

void DesktopWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
}

}  // namespace tolvik
