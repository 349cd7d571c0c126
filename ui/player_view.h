// The one application object behind the main window: it owns the
// application's streams (a hub the live view and the wall take them from),
// the live view's source over one of them and the skin, paints the skinned
// screen, turns pen taps on
// skin buttons into PTZ control codes and snapshot requests, toggles full
// screen, refreshes the labels once a second, and opens streams on its own
// worker thread (the job) so that connecting never blocks the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/video_presenter.h"
#include "platform/screen_metrics.h"
#include "platform/window.h"
#include "protocol/stream_source.h"
#include "shell/worker_thread.h"
#include "stream/replay_player.h"
#include "stream/stream_hub.h"
#include "ui/skin/player_skin.h"
#include "ui/skin/skin_file.h"
#include "ui/player_view_observer.h"
#include "ui/replay_label.h"
#include "ui/wall_view.h"

namespace tolvik {

// Control ids of the main window.
enum : int {
  kIdChannelBox = 1000,
  kIdConnectButton = 1001,
  kIdSettingButton = 1002,
  kIdTimeLabel = 1003,
  kIdSizeLabel = 1004,
  kIdTitleLabel = 1005,
  kIdStatusLabel = 1006,
  kIdChannelLabel = 1007,
  // The desktop layout's own controls.
  kIdHistoryButton = 1008,
  kIdSnapshotButton = 1009,
  kIdFullScreenButton = 1010,
  kIdRateLabel = 1011,
  // Buttons over the video, one per entry of kPtzButtons, in its order.
  kIdPtzOverlayFirst = 1020,
};

// Private messages of the main window (WM_USER based).
enum : uint32_t {
  kMsgRepeatCheck = 1028,
  kMsgCommandLine = 1029,
  kMsgNothing1032 = 1032,
  kMsgSelectChannel = 1036,
  kMsgConnectTexts = 1037,
  kMsgPaintAndRun = 1038,
  kMsgNetworkBroken = 1127,
  kMsgBringToFront = 1131,
  kMsgNothing1136 = 1136,
  kMsgNothing1138 = 1138,
  // A warning box and a Yes/No question whose texts wait in the main window
  // (MainWindow::PostWarning, PostQuestion).
  kMsgWarningText = 1140,
  kMsgQuestionText = 1142,
  // 1157 (kMsgSystemPacketChanged, protocol/stream_types.h), 1158 and 957
  // (media/audio_output.h) are named where they are sent.
  // The camera wall: show (wParam tiles, lParam page), open tile wParam
  // (0-based), back to the wall.
  kMsgShowWall = 1201,  // wParam 0: the saved-cameras wall
  kMsgOpenTile = 1202,
  kMsgBackToWall = 1203,
  // Full screen on (wParam 1) or off (0); nothing when it already is.
  kMsgFullScreen = 1204,
  // The desktop window's client area to wParam x lParam pixels, where it is
  // (nothing in the skinned window or full screen).
  kMsgResizeWindow = 1205,
  // The live view's first picture of a stream (posted by its play thread in
  // the desktop layout, whose bars follow at once).
  kMsgPictureStarted = 1206,
  // Replay of the live view's camera: wParam a ReplayRequest, lParam the
  // seconds back for kReplayStart.
  kMsgReplay = 1207,
};

enum class ReplayRequest : int {
  kStart = 1,   // lParam seconds back from now, then play
  kPlay = 2,
  kPause = 3,
  kToggle = 4,  // play or pause
  kLive = 5,
};

// The address every connect opens; the session replaces host, port, source
// and channel with the current login settings.
inline constexpr char16_t kDefaultStreamAddress[] = u"rtsp://127.0.0.1:15970:1435:15980:15961:0";

class PlayerView : public WorkerThread {
 public:
  using SourceFactory = std::function<std::shared_ptr<StreamSource>()>;

  // screen: the screen size the full-screen rules see. maker and options:
  // how the streams are made and supervised (tests hand in fake pipelines).
  explicit PlayerView(ScreenMetrics& screen, PipelineMaker maker = LoginPipelines(),
                      SupervisorOptions options = {});
  ~PlayerView() override;

  // The window the view draws on and sends messages to (the main window's creation).
  void AttachWindow(Window* window);
  Window* GetWindow() const { return window_; }
  // Every stream the application plays (the live view's and the wall's).
  StreamHub& Streams() { return *streams_; }
  // Replaces how sources are made (default: the hub's stream of the current
  // login and camera, drawing through this view's presenter; the running
  // source itself when it already plays that stream).
  void SetSourceFactory(SourceFactory factory) { makeSource_ = std::move(factory); }
  // Replaces the auto-connect check of the first refresh.
  void SetAutoConnectCheck(std::function<void()> check) { autoConnectCheck_ = std::move(check); }
  void SetObserver(PlayerViewObserver* observer) { observer_.store(observer); }

  // Job thread.
  int Run() override;

  void LoadSkin();
  void Paint();
  void OnPenDown(int x, int y);
  void OnPenUp(int x, int y);
  void Refresh();

  int OpenAddress(const std::u16string& address);
  void RunCommand(int argument);
  int32_t GetPosition();
  // Seconds since the current stream's first picture (0 while it does not
  // play): the desktop layout's play time, which live streams (whose
  // position stays 0) need as much as recordings.
  int PlaySeconds(int64_t nowMs);
  void Pause();
  void Resume();
  void Play();
  void StopStream();
  void CloseStream();
  void ShowBanner(const std::u16string& text, int kind);
  void SendControl(int code);
  // A snapshot of the next picture, while a stream plays (the photo button).
  void RequestSnapshot();
  void ToggleFullScreen();
  void ToggleTaskBar();
  void ShowTaskBar();

  static std::u16string FormatPlayTime(int seconds);

  // Replay of the camera the live view shows (window thread): its replay
  // buffer on a player of its own from `seconds` back, playing, every
  // picture labelled "Replay" and its time of day; the live stream plays on
  // untouched. Refused (false, `refusal` says why) without a stream that
  // keeps H.264 or H.265 pictures. Each request is told to the observer as
  // a replay event.
  bool StartReplay(int seconds, std::u16string* refusal = nullptr);
  void RequestReplay(ReplayRequest request, int seconds = 0);
  // Back to the live pictures (any thread but the replay's own).
  void StopReplay();
  bool Replaying() const;

  // The camera wall (window thread). ShowWall stops the live stream and shows
  // page `page` of a wall of `tiles`; OpenTile opens tile `tile` (0-based) of
  // the shown wall alone in the live view; BackToWall returns from there to
  // the wall it came from; TurnWallPage moves by `delta` pages (wrapping).
  // False when there is nothing to do.
  bool ShowWall(int tiles, int page);
  // The "Saved cameras" wall: the saved logins as tiles (ui/wall_tiles.h);
  // false when there are none. Opening one of its tiles makes its login the
  // current one.
  bool ShowSavedWall(int page);
  bool SavedWallShown() const { return WallShown() && savedWall_; }
  bool OpenTile(int tile);
  bool BackToWall();
  // The live view shows a tile opened from a wall (the way back leads there).
  bool OpenedFromWall() const { return openedFromWall_ && !WallShown(); }
  bool TurnWallPage(int delta);
  // Stops every wall, waiting for their tiles (at exit).
  void CloseWall();
  bool WallShown() const { return wall_ && wall_->IsShown(); }
  // The wall's layout and page to go back to (0 when none).
  int BackWallLayout() const { return backLayout_; }
  // The skin's key back to the wall is shown: the live view was opened from
  // a wall's tile and shows in the skinned window.
  bool WallKeyShown() const;
  // Draws the tiles with new pictures (the wall's posted message).
  void DrawWallPictures();

  int LayoutMode() const { return layoutMode_.load(); }
  void SetLayoutMode(int mode);
  // The screen is the real desktop monitor the window goes full screen on.
  void SetDesktopScreen(bool desktop);
  // Video pictures (the live view's and the wall's tiles) are also drawn at
  // device pixels on a window magnified zoom times.
  void SetDetailSurface(WindowSurface* detail, int zoom);
  // The desktop layout: the skin is not drawn and the bars' labels stay shown
  // (before the window is created).
  void SetDesktopLayout(bool desktop) { desktop_ = desktop; }
  // The desktop layout's video area, where pictures and the wall's tiles go
  // instead of the skin's 240 x 192 area (null: the skin's); the tiles' texts
  // are magnified `textScale` times (the device pixel ratio).
  void SetDesktopVideo(VideoAreaSurface* area, int textScale = 1);
  // The desktop video area changed size: the wall follows once it settles
  // (kWallResizeTimer, then WallAreaSettled).
  void OnVideoAreaResized();
  void WallAreaSettled();
  bool IsDesktopLayout() const { return desktop_; }
  // The SessionState of the source (0 without one).
  int32_t State();
  bool IsPlaying() { return State() == kStatePlaying; }
  std::shared_ptr<StreamSource> Source();
  bool ConnectRequested() const { return connectRequest_.load(); }
  const Font& UiFont() const { return font_; }
  PlayerSkin& Skin() { return playerSkin_; }
  VideoPresenter& Presenter();
  bool SnapshotRequested() const;
  std::u16string StatusText();
  // The desktop layout's controls that follow what is shown: the status line
  // of a wall, the snapshot and full-screen buttons greyed unless one stream
  // plays, the PTZ buttons over the video only over one playing camera.
  void UpdateDesktopControls();
  // The desktop layout's bars follow a stream starting or stopping at once
  // rather than at the next status poll, and the hint in the video area with
  // them (window thread; nothing is polled and no status event is written).
  void FollowState();

  // What the desktop layout's video area says while nothing plays: the
  // chosen login (or that there is none) and what to do, in the current
  // language.
  struct IdleHint {
    std::u16string title;
    std::u16string action;
    bool operator==(const IdleHint&) const = default;
  };
  IdleHint CurrentIdleHint();

 private:
  class ViewPresenter;
  class TapSurface;
  class ReplayPictures;

  void SetStatusLabel(const std::u16string& text);
  // The status line (and the status events) follow the source's text.
  void FollowSourceStatus(StreamSource& source);
  // The supervised stream the live view shows (null: none, or another kind
  // of source).
  std::shared_ptr<StreamSupervisor> LiveStream();
  // The live stream played and has lost its pictures for now (stale, or
  // trying again): its last picture stays up instead of the idle hint. Once
  // no new one has come for the stale time, `mark` (when given) gets what is
  // written over it.
  bool KeepsLostPicture(std::u16string* mark);
  // A live stream without new pictures for a while shows its last one
  // dimmed, with the time it came (window thread).
  void MarkStalePicture();
  // A paint from any thread: directly on the window thread, else sent.
  void PaintFromAnyThread();
  void ReplaceSource(std::shared_ptr<StreamSource> source);
  // Draws the key back to the wall with its label in the current language.
  void DrawWallKey();
  // Draws the idle hint in the desktop video area when it is due and not
  // there yet; `cover`: also over a picture left by a stream that stopped.
  void UpdateIdleHint(bool cover);
  // A picture of the current stream has been drawn and plays on.
  bool PicturesPlaying();
  // Where a wall is shown: the desktop video area, or the skin's.
  Rect WallArea() const;
  // The tile under a pen position (the skinned window's coordinates, which
  // the desktop layout hands on), or -1.
  int TileUnderPen(int x, int y) const;

  ScreenMetrics& screen_;
  // Declared first: the streams outlive the presenter and the wall's tiles
  // that show them.
  std::unique_ptr<StreamHub> streams_;
  const int staleAfterMs_;  // pictures this old are no live ones
  Window* window_ = nullptr;
  std::atomic<int> layoutMode_{0};
  bool desktop_ = false;
  bool desktopBlank_ = false;  // the desktop video area was cleared since the last stream
  VideoAreaSurface* desktopVideo_ = nullptr;
  std::atomic<int64_t> firstPictureMs_{0};  // MonotonicMs() of the stream's first picture
  int desktopTextScale_ = 1;
  std::atomic<uint32_t> pictureCount_{0};  // pictures the live view has presented
  // The hint in the video area (empty title: none) and when it was drawn.
  IdleHint hintShown_;
  uint32_t hintPictureCount_ = 0;
  Rect hintArea_;
  std::vector<uint16_t> hintPixels_;
  std::atomic<bool> hintUp_{false};  // the next picture clears the hint away first
  // What the desktop's bars were last set for by FollowState.
  struct FollowedState {
    int32_t state = -1;
    bool wall = false;
    bool pictures = false;
    int width = 0;
    int height = 0;
    bool english = false;
    bool operator==(const FollowedState&) const = default;
  };
  FollowedState followed_;
  std::atomic<bool> connectRequest_{false};
  Font font_{u"宋体", 15};
  std::mutex sourceMutex_;
  std::shared_ptr<StreamSource> source_;
  std::u16string address_;
  std::atomic<int> commandArgument_{0};
  SkinFile menuSkin_;
  PlayerSkin playerSkin_;
  std::mutex statusMutex_;
  std::u16string statusText_;
  std::u16string lastStatusLabel_;
  std::u16string markShown_;  // written over the live view's last picture (window thread)
  Rect windowedRect_;  // the window's place before full screen grew it
  SourceFactory makeSource_;
  std::function<void()> autoConnectCheck_;
  std::atomic<PlayerViewObserver*> observer_{nullptr};
  std::unique_ptr<TapSurface> tapSurface_;
  std::unique_ptr<ViewPresenter> presenter_;
  std::unique_ptr<WallView> wall_;
  int backLayout_ = 0;
  int backPage_ = 0;
  int wallPages_ = 1;  // how many pages the shown wall has
  int desktopLive_ =
      -1;  // the desktop controls were last set for one playing stream (1) or not (0)
  bool savedWall_ = false;  // the wall shown or to go back to is "Saved cameras"
  bool openedFromWall_ = false;  // the live view shows a tile opened from the wall
  int wallPenX_ = -1;  // where the pen went down on the wall, for swipes
  int wallPenY_ = -1;
  // The replay (replayMutex_ guards the three; the player goes first).
  mutable std::mutex replayMutex_;
  std::shared_ptr<StreamSupervisor> replayStream_;
  std::unique_ptr<ReplayPictures> replayPictures_;
  std::unique_ptr<ReplayPlayer> player_;
  ReplayLabel replayLabel_;
};

// Process-wide values kept with the view.
bool FirstRefreshPending();
void SetFirstRefreshPending(bool pending);
bool TaskBarHidden();

// The one player view (set while one exists).
PlayerView* GetPlayerView();

}  // namespace tolvik
