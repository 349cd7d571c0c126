#include "desktop/desktop_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "desktop/desktop_window.h"
#include "platform/settings_store.h"
#include "records/record_store.h"
#include "stream/damaged_setting.h"

namespace tolvik {
namespace {

// Layout changes come in bursts (a whole layout shown, tiles assigned one by
// one); the file is written once they stop.
constexpr int kSaveDelayMs = 300;

QScreen* ScreenNamed(const std::string& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name().toStdString() == name) return screen;
  }
  return nullptr;
}

}  // namespace

DesktopApp::DesktopApp(std::string layoutFile, DesktopHooks hooks, PipelineMaker maker,
                       SupervisorOptions options)
    : layoutFile_(std::move(layoutFile)),
      hooks_(std::move(hooks)),
      hub_(std::make_unique<StreamHub>(std::move(maker), std::move(options), kStreamGraceMs,
                                       ReplayLimitsOf(ReadReplaySettings()))) {
  if (!layoutFile_.empty()) state_ = LoadLayoutFile(layoutFile_);
  saveSoon_.setSingleShot(true);
  saveSoon_.setInterval(kSaveDelayMs);
  connect(&saveSoon_, &QTimer::timeout, this, [this] { SaveState(); });
  logins_ = ReadSavedLogins();
  ApplyPictureSettings();
}

void DesktopApp::ApplyPictureSettings() { hub_->SetShowDamaged(ReadShowDamaged(GetSettingsStore())); }

DesktopApp::~DesktopApp() {
  // The windows hold streams of the hub and pictures attached to them: they
  // go first.
  windows_.clear();
  owned_.clear();
  hub_.reset();
}

void DesktopApp::Start(const LayoutValue& firstLayout) {
  const std::vector<WindowPlace> places = state_.windows;
  for (const WindowPlace& place : places) OpenWindow(place);
  if (windows_.empty()) {
    WindowPlace first;
    first.layout = firstLayout;
    OpenWindow(first);
  }
}

LayoutValue FirstLayout(const std::vector<ServerRecord>& logins) {
  LayoutValue layout;
  const size_t count = std::min<size_t>(logins.size(), 16);
  if (count == 0) return layout;  // nothing saved yet: an empty 2x2 that says how to fill it
  layout.arrangement = count <= 1   ? Arrangement::k1
                       : count <= 4 ? Arrangement::k2x2
                       : count <= 9 ? Arrangement::k3x3
                                    : Arrangement::k4x4;
  for (size_t i = 0; i < count; ++i) layout.tiles.emplace_back(CameraRef::Of(logins[i], 0));
  layout.FitTiles();
  return layout;
}

QScreen* DesktopApp::FreeScreen(const DesktopWindow* opening) const {
  for (QScreen* screen : QGuiApplication::screens()) {
    bool shown = false;
    for (DesktopWindow* window : windows_) {
      shown = shown || (window != opening && window->isVisible() && window->screen() == screen);
    }
    if (!shown) return screen;
  }
  return QGuiApplication::primaryScreen();
}

DesktopWindow* DesktopApp::NewWindow(const WindowPlace* place) {
  DesktopWindow* window = OpenWindow(place ? *place : WindowPlace{});
  SaveStateSoon();
  return window;
}

DesktopWindow* DesktopApp::OpenWindow(const WindowPlace& place) {
  auto window = std::make_unique<DesktopWindow>(*this, nextNumber_++);
  DesktopWindow* raw = window.get();
  owned_.push_back(std::move(window));
  windows_.push_back(raw);
  raw->ShowLayout(place.layout);
  // The place of the last run, on its screen when that screen is still
  // there; otherwise the default place on the primary screen.
  QScreen* screen = place.screen.empty() ? nullptr : ScreenNamed(place.screen);
  if (screen) {
    raw->setScreen(screen);
    if (place.width > 0 && place.height > 0) {
      raw->setGeometry(place.x, place.y, place.width, place.height);
    } else {
      raw->move(screen->availableGeometry().topLeft() + QPoint(40, 40));
    }
  } else if (QScreen* free = FreeScreen(raw)) {
    // A new window goes to a screen that shows none yet (another monitor),
    // else to the primary one.
    const QRect area = free->availableGeometry();
    const QSize size(std::min(1280, area.width()), std::min(800, area.height()));
    int others = 0;
    for (DesktopWindow* other : windows_) others += other != raw && other->screen() == free;
    const int offset = 30 * others;
    // Centred on the screen, each further window a little lower and to the right.
    const QPoint corner(area.x() + (area.width() - size.width()) / 2 + offset,
                        area.y() + (area.height() - size.height()) / 2 + offset);
    raw->setGeometry(QRect(corner, size));
  }
  if (screen && place.fullScreen) {
    raw->show();
    raw->SetLayoutFullScreen(true);
  } else {
    raw->show();
  }
  return raw;
}

DesktopWindow* DesktopApp::CurrentWindow() const {
  for (DesktopWindow* window : windows_) {
    if (window->isActiveWindow()) return window;
  }
  return windows_.empty() ? nullptr : windows_.front();
}

DesktopWindow* DesktopApp::WindowNumber(int number) const {
  for (DesktopWindow* window : windows_) {
    if (window->Number() == number) return window;
  }
  return nullptr;
}

void DesktopApp::ReloadLogins() {
  logins_ = ReadSavedLogins();
  for (DesktopWindow* window : windows_) window->LoginsChanged();
}

void DesktopApp::PutLayout(const LayoutValue& layout) {
  state_.PutLayout(layout);
  for (DesktopWindow* window : windows_) window->LayoutsChanged();
  SaveState();
}

bool DesktopApp::RenameLayout(const std::u16string& from, const std::u16string& to) {
  if (to.empty() || from == to || state_.FindLayout(to)) return false;
  const LayoutValue* found = state_.FindLayout(from);
  if (!found) return false;
  LayoutValue renamed = *found;
  renamed.name = to;
  state_.RemoveLayout(from);
  state_.PutLayout(renamed);
  for (DesktopWindow* window : windows_) window->LayoutsChanged();
  SaveState();
  return true;
}

bool DesktopApp::RemoveLayout(const std::u16string& name) {
  if (!state_.RemoveLayout(name)) return false;
  for (DesktopWindow* window : windows_) window->LayoutsChanged();
  SaveState();
  return true;
}

void DesktopApp::SaveStateSoon() {
  if (!quitting_) saveSoon_.start();
}

void DesktopApp::SaveState() {
  saveSoon_.stop();
  state_.windows.clear();
  for (DesktopWindow* window : windows_) {
    WindowPlace place;
    place.layout = window->CurrentLayout();
    if (QScreen* screen = window->screen()) place.screen = screen->name().toStdString();
    const QRect frame = window->LayoutFullScreen() ? window->NormalRect()
                        : window->isFullScreen()   ? window->normalGeometry()
                                                   : window->geometry();
    place.x = frame.x();
    place.y = frame.y();
    place.width = frame.width();
    place.height = frame.height();
    place.fullScreen = window->LayoutFullScreen();
    state_.windows.push_back(place);
  }
  if (!layoutFile_.empty()) SaveLayoutFile(layoutFile_, state_);
}

std::optional<StreamStatus> DesktopApp::StatusOf(const ServerRecord& login, int channel) const {
  const CameraRef camera = CameraRef::Of(login, channel);
  std::optional<StreamStatus> found;
  for (DesktopWindow* window : windows_) {
    TileGrid& grid = window->Grid();
    for (int i = 0; i < grid.TileCount(); ++i) {
      StreamTile* tile = grid.Tile(i);
      if (!tile->HasCamera() || tile->Camera() != camera) continue;
      const StreamStatus status = tile->Stream()->Status();
      if (!found || status.state == StreamState::kPlaying) found = status;
    }
  }
  return found;
}

namespace {

// Which of the camera's streams a tile shows: "sub", else "main" (a
// camera's main or only stream).
const char* StreamName(const StreamTile& tile) {
  return tile.Stream() && tile.Stream()->Key().IsSubStream() ? "sub" : "main";
}

}  // namespace

void DesktopApp::ReportFrame(DesktopWindow& window, int tile) {
  if (!frameObserver_) return;
  StreamTile* shown = window.Grid().Tile(tile);
  if (!shown || !shown->isVisible()) return;
  const QRect local = shown->PictureRect();
  const QPoint topLeft = shown->mapTo(&window, local.topLeft());
  frameObserver_(window.Number(), tile, QRect(topLeft, local.size()),
                 shown->Stream() ? shown->Stream()->PictureWidth() : 0,
                 shown->Stream() ? shown->Stream()->PictureHeight() : 0,
                 shown->Replaying() ? shown->ReplayWallMs() : 0, StreamName(*shown),
                 shown->ShownTimeStamp(), shown->ShownAgeMs());
}

void DesktopApp::ReportFigures(DesktopWindow& window, int tile) {
  if (!eventObserver_) return;
  StreamTile* shown = window.Grid().Tile(tile);
  if (!shown) return;
  eventObserver_("\"event\":\"stats\",\"window\":" + std::to_string(window.Number()) +
                 ",\"tile\":" + std::to_string(tile + 1) + "," +
                 TileFigureFields(shown->Figures()));
}

void DesktopApp::ReportStatus(DesktopWindow& window, int tile) {
  if (!statusObserver_) return;
  StreamTile* shown = window.Grid().Tile(tile);
  if (!shown) return;
  statusObserver_(window.Number(), tile, shown->StateText(),
                  shown->Stream() ? shown->Stream()->Status().state : StreamState::kStopped);
}

void DesktopApp::WindowClosing(DesktopWindow* window) {
  if (quitting_) return;
  if (windows_.size() == 1 && windows_.front() == window) {
    // The last window: the application ends, and this window comes back.
    Quit();
    return;
  }
  std::erase(windows_, window);
  SaveState();
  for (auto it = owned_.begin(); it != owned_.end(); ++it) {
    if (it->get() == window) {
      it->release()->deleteLater();
      owned_.erase(it);
      break;
    }
  }
}

void DesktopApp::Quit() {
  if (quitting_) return;
  SaveState();
  quitting_ = true;
  for (DesktopWindow* window : windows_) window->hide();
  QCoreApplication::quit();
}

}  // namespace tolvik
