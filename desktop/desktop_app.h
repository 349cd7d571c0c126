// The desktop application: its one stream hub (shared by every window), its
// windows, the saved layouts and the saved logins as the windows show them.
// At start it brings back the windows of the last run (their layouts, and
// their screens where those still exist); each change of a layout or a
// window is written to the layout file.
//
// Threads: the GUI thread only (the hub has threads of its own).
#pragma once

#include <QObject>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_hooks.h"
#include "desktop/layout_file.h"
#include "stream/stream_hub.h"

namespace tolvik {

class DesktopWindow;

// The layout of a first start: the first camera of each saved login, up to
// 16, in the smallest arrangement of 1, 2x2, 3x3 or 4x4 that holds them (an
// empty 2x2 when none is saved).
LayoutValue FirstLayout(const std::vector<ServerRecord>& logins);

class DesktopApp : public QObject {
  Q_OBJECT
 public:
  // `layoutFile`: where the layouts and windows are kept (empty: nowhere).
  DesktopApp(std::string layoutFile, DesktopHooks hooks, PipelineMaker maker = LoginPipelines(),
             SupervisorOptions options = {});
  ~DesktopApp() override;

  // Opens the windows of the last run; on a first start (none kept), one
  // window showing `firstLayout`.
  void Start(const LayoutValue& firstLayout = {});
  // Opens another window showing `place`'s layout where it says (default: an empty 2x2).
  DesktopWindow* NewWindow(const WindowPlace* place = nullptr);
  const std::vector<DesktopWindow*>& Windows() const { return windows_; }
  // The window with the focus, else the first; null when none is open.
  DesktopWindow* CurrentWindow() const;
  // The window numbered `number` (from 1).
  DesktopWindow* WindowNumber(int number) const;

  StreamHub& Hub() { return *hub_; }
  // Reads "Show damaged pictures" from the settings and applies it to every
  // stream (at start, and after the preferences changed).
  void ApplyPictureSettings();
  const DesktopHooks& Hooks() const { return hooks_; }

  // The saved logins (record file order), read again by ReloadLogins.
  const std::vector<ServerRecord>& Logins() const { return logins_; }
  void ReloadLogins();

  // Saved layouts.
  const DesktopState& State() const { return state_; }
  void PutLayout(const LayoutValue& layout);
  bool RenameLayout(const std::u16string& from, const std::u16string& to);
  bool RemoveLayout(const std::u16string& name);
  // Writes the layouts and the open windows' places and layouts.
  void SaveState();
  // Saves soon (many changes in a row write once).
  void SaveStateSoon();

  // The state of a camera where a window plays it.
  std::optional<StreamStatus> StatusOf(const ServerRecord& login, int channel) const;

  // Told of every picture a tile shows: window number, tile (from 0), its
  // picture's place in the window, the picture's size, and a replayed
  // picture's wall-clock time (ms since 1970; 0 for a live one) and which
  // of the camera's streams it came from ("main" or "sub"), its time stamp
  // and its age when taken to be drawn (StreamTile::ShownAgeMs).
  using FrameObserver =
      std::function<void(int window, int tile, const QRect& rect, int width, int height,
                         int64_t replayWallMs, const char* stream, uint32_t timeStamp,
                         double ageMs)>;
  void SetFrameObserver(FrameObserver observer) { frameObserver_ = std::move(observer); }
  void ReportFrame(DesktopWindow& window, int tile);
  // Told of every change of what a tile says about its stream: window
  // number, tile (from 0), the text (empty while it plays) and the stream's state.
  using StatusObserver =
      std::function<void(int window, int tile, const QString& text, StreamState state)>;
  void SetStatusObserver(StatusObserver observer) { statusObserver_ = std::move(observer); }
  void ReportStatus(DesktopWindow& window, int tile);
  // A tile's figures were measured: a "stats" event with the window, the
  // tile (from 1) and TileFigureFields.
  void ReportFigures(DesktopWindow& window, int tile);

  // Told of the replay, export and record events: their JSON fields.
  using EventObserver = std::function<void(const std::string& fields)>;
  void SetEventObserver(EventObserver observer) { eventObserver_ = std::move(observer); }
  void ReportEvent(const std::string& fields) {
    if (eventObserver_) eventObserver_(fields);
  }

  // A window closes: it leaves the list (the last one ends the application).
  void WindowClosing(DesktopWindow* window);
  // The application ends: every window's place is kept and they close.
  void Quit();

 private:
  DesktopWindow* OpenWindow(const WindowPlace& place);
  // The first screen without a window other than `opening`, else the primary screen.
  QScreen* FreeScreen(const DesktopWindow* opening) const;

  std::string layoutFile_;
  DesktopHooks hooks_;
  std::unique_ptr<StreamHub> hub_;
  DesktopState state_;
  std::vector<ServerRecord> logins_;
  std::vector<DesktopWindow*> windows_;
  std::vector<std::unique_ptr<DesktopWindow>> owned_;
  QTimer saveSoon_;
  FrameObserver frameObserver_;
  StatusObserver statusObserver_;
  EventObserver eventObserver_;
  bool quitting_ = false;
  int nextNumber_ = 1;
};

}  // namespace tolvik
