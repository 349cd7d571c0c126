#include "ui/player_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/snapshot.h"
#include "media/stream_pipeline.h"
#include "onvif/onvif_source.h"
#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "protocol/device_session.h"
#include "protocol/rtsp_address.h"
#include "protocol/rtsp_source.h"
#include "shell/diagnostic_log.h"
#include "shell/json_string.h"
#include "shell/player_context.h"
#include "shell/session_settings.h"
#include "shell/settings.h"
#include "shell/status_texts.h"
#include "ui/login_dialog.h"
#include "stream/damaged_setting.h"
#include "stream/login_source.h"
#include "stream/stream_state.h"
#include "stream/supervised_source.h"
#include "records/record_store.h"
#include "ui/wall_layout.h"
#include "ui/wall_tiles.h"

namespace tolvik {
namespace {

std::atomic<bool> gFirstRefresh{true};
std::atomic<bool> gTaskBarHidden{false};
std::atomic<PlayerView*> gPlayerView{nullptr};

constexpr size_t kStatusTextMax = 259;
constexpr size_t kStreamAddressMax = 400;
constexpr int kVideoWidth = 240;
constexpr int kVideoHeight = 192;

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

}  // namespace

// The surface the presenter draws on: the window's, with the last 240 x 192
// picture kept for observers.
class PlayerView::TapSurface final : public WindowSurface {
 public:
  explicit TapSurface(PlayerView& view) : view_(view) {}
  int Width() const override { return Target() ? Target()->Width() : 240; }
  int Height() const override { return Target() ? Target()->Height() : 320; }
  void DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) override {
    if (w == kVideoWidth && h == kVideoHeight && pixels) {
      windowed_.resize(static_cast<size_t>(w) * h);
      for (int row = 0; row < h; ++row) {
        std::copy(pixels + static_cast<size_t>(row) * stride,
                  pixels + static_cast<size_t>(row) * stride + w,
                  windowed_.begin() + static_cast<long>(row) * w);
      }
      captured_ = true;
    }
    if (WindowSurface* target = Target()) target->DrawPixels(x, y, w, h, pixels, stride);
  }
  void FillRect(const Rect& rect, uint16_t colour) override {
    if (WindowSurface* target = Target()) target->FillRect(rect, colour);
  }
  // A block of the captured picture's size goes through DrawPixels, which
  // keeps a copy of it.
  bool DrawInPlace(int x, int y, int w, int h, PixelFiller fill, void* context) override {
    if (w == kVideoWidth && h == kVideoHeight) return false;
    WindowSurface* target = Target();
    return target && target->DrawInPlace(x, y, w, h, fill, context);
  }
  bool DrawSource(int x, int y, int w, int h, const std::shared_ptr<PictureSource>& source,
                  SourceUpdate update, void* context) override {
    if (w == kVideoWidth && h == kVideoHeight) return false;
    WindowSurface* target = Target();
    return target && target->DrawSource(x, y, w, h, source, update, context);
  }
  // Presenting thread only.
  void Arm() { captured_ = false; }
  const uint16_t* Captured() const { return captured_ ? windowed_.data() : nullptr; }

 private:
  WindowSurface* Target() const {
    Window* window = view_.window_;
    return window ? &window->Surface() : nullptr;
  }
  PlayerView& view_;
  std::vector<uint16_t> windowed_;
  bool captured_ = false;
};

// The picture side of the view, telling the observer what it drew.
class PlayerView::ViewPresenter final : public VideoPresenter {
 public:
  ViewPresenter(PlayerView& view, TapSurface* surface, ScreenMetrics& screen)
      : VideoPresenter(surface, screen), view_(view), surface_(surface) {}
  void OnFrame(const DecodedFrame& frame) override {
    timeStamp_ = frame.timeStamp;
    width_ = frame.width;
    height_ = frame.height;
    int64_t none = 0;
    if (view_.firstPictureMs_.compare_exchange_strong(none, MonotonicMs()) && view_.desktop_) {
      // The desktop's bars follow at once, on the window thread.
      if (Window* window = view_.window_) window->PostMessage(kMsgPictureStarted, 0, 0);
    }
    if (frame.decoder.HasPicture()) {
      view_.pictureCount_.fetch_add(1, std::memory_order_relaxed);
      // The hint goes before the first picture, so that the area's pictures
      // (where the PTZ buttons sit) are the picture's alone, between black bands.
      VideoAreaSurface* area = view_.desktopVideo_;
      if (area && view_.hintUp_.exchange(false)) {
        area->FillRect(Rect{0, 0, area->Width(), area->Height()}, 0);
      }
    }
    VideoPresenter::OnFrame(frame);
  }
  // A replayed picture: labelled with its time of day, told with it.
  void OnReplayFrame(const DecodedFrame& frame, int64_t wallMs) {
    replayWallMs_ = wallMs;
    SetPictureLabel(TimeOfDayText(wallMs));
    OnFrame(frame);
    replayWallMs_ = 0;
  }
  void OnStreamDescriptionChanged() override {
    if (Window* window = view_.window_) window->PostMessage(kMsgSystemPacketChanged, 0, 0);
  }

 protected:
  void DrawWindowed() override {
    surface_->Arm();
    VideoPresenter::DrawWindowed();
    Notify(false, surface_->Captured());
  }
  void DrawFullScreen() override {
    VideoPresenter::DrawFullScreen();
    Notify(true, nullptr);
  }

 private:
  void Notify(bool fullScreen, const uint16_t* windowed) {
    PlayerViewObserver* observer = view_.observer_.load();
    if (!observer) return;
    const Rect rect = LastDrawnRect();
    const bool withRect = fullScreen || view_.desktop_;
    observer->OnFrame(timeStamp_, width_, height_, fullScreen, withRect ? nullptr : windowed,
                      withRect ? &rect : nullptr, replayWallMs_);
  }
  PlayerView& view_;
  TapSurface* surface_;
  int64_t replayWallMs_ = 0;  // the replayed picture being drawn (its thread)
  // The frame being drawn (play thread only).
  uint32_t timeStamp_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// Where the replay player's pictures go: the view's presenter.
class PlayerView::ReplayPictures final : public ReplayView {
 public:
  explicit ReplayPictures(ViewPresenter& presenter) : presenter_(presenter) {}
  void OnReplayFrame(const DecodedFrame& frame, int64_t wallMs) override {
    presenter_.OnReplayFrame(frame, wallMs);
  }

 private:
  ViewPresenter& presenter_;
};

bool FirstRefreshPending() { return gFirstRefresh.load(); }
void SetFirstRefreshPending(bool pending) { gFirstRefresh.store(pending); }
bool TaskBarHidden() { return gTaskBarHidden.load(); }
PlayerView* GetPlayerView() { return gPlayerView.load(); }

PlayerView::PlayerView(ScreenMetrics& screen, PipelineMaker maker, SupervisorOptions options)
    : screen_(screen),
      streams_(std::make_unique<StreamHub>(std::move(maker), options, kStreamGraceMs,
                                           ReplayLimitsOf(ReadReplaySettings()))),
      staleAfterMs_(options.staleAfterMs) {
  // "Show damaged pictures" from the settings file (read at start).
  streams_->SetShowDamaged(ReadShowDamaged(GetSettingsStore()));
  // The default source: the hub's stream of the current login and camera,
  // whose pictures go to this view's presenter. Asked for the stream the
  // live view already shows, it is the running source itself.
  makeSource_ = [this]() -> std::shared_ptr<StreamSource> {
    std::shared_ptr<StreamSupervisor> stream = streams_->Acquire(
        StreamKey{GetCurrentLoginSettings(), GetSelectedChannel(), LoginStream::kLiveView});
    if (auto current = std::dynamic_pointer_cast<SupervisedSource>(Source());
        current && current->Stream() == stream) {
      return current;
    }
    return std::make_shared<SupervisedSource>(std::move(stream), presenter_.get());
  };
  autoConnectCheck_ = [this] {
    if (IsAutoConnectOn()) OpenAddress(kDefaultStreamAddress);
  };
  tapSurface_ = std::make_unique<TapSurface>(*this);
  presenter_ = std::make_unique<ViewPresenter>(*this, tapSurface_.get(), screen_);
  presenter_->SetLayoutMode(0);
  presenter_->SetMarkPainter(
      [this](uint16_t* pixels, int width, int height, const std::u16string& text) {
        // Across the middle, as large as the picture is against the video area.
        Window* window = window_;
        if (!window) return;
        const int scale = std::max(1, height / kVideoHeight);
        const int middle = height / 2;
        window->DrawTextOnPixels(pixels, width,
                                 Rect{0, middle - 9 * scale, width, middle + 9 * scale}, text,
                                 kWhite, TextAlign::kCentre, font_, scale);
      });
  presenter_->SetLabelPainter(
      [this](uint16_t* pixels, int width, int height, const std::u16string& text) {
        replayLabel_.Paint(pixels, width, height, text);
      });
  presenter_->SetSnapshotWriter([this](const uint16_t* picture, int width, int height) {
    std::string path = TakeSnapshot(picture, width, height);
    PlayerViewObserver* observer = observer_.load();
    if (observer && !path.empty()) observer->OnSnapshot(path, FileSize(path));
  });
  gPlayerView.store(this);
}

PlayerView::~PlayerView() {
  // The job may be sending WM_PAINT to the window: wait delivering it.
  RequestStop();
  if (window_ && window_->IsWindowThread()) {
    window_->WaitDispatching([this] { return IsRunning() == 0; }, -1);
  }
  WaitForExit();
  wall_.reset();
  CloseStream();
  gPlayerView.store(nullptr);
}

VideoPresenter& PlayerView::Presenter() { return *presenter_; }
bool PlayerView::SnapshotRequested() const { return presenter_->SnapshotRequested(); }

void PlayerView::AttachWindow(Window* window) {
  window_ = window;
  if (window) presenter_->OpenFrameBuffer(window);
  wall_.reset();
  if (window) wall_ = std::make_unique<WallView>(*window, font_, observer_, Streams());
  if (wall_ && desktopVideo_) wall_->SetAreaSurface(desktopVideo_, desktopTextScale_);
}

void PlayerView::SetLayoutMode(int mode) {
  layoutMode_.store(mode);
  presenter_->SetLayoutMode(mode);
}

void PlayerView::SetDesktopScreen(bool desktop) { presenter_->SetDesktopScreen(desktop); }

void PlayerView::SetDesktopVideo(VideoAreaSurface* area, int textScale) {
  desktopVideo_ = area;
  desktopTextScale_ = textScale;
  presenter_->SetAreaSurface(area);
  if (wall_) wall_->SetAreaSurface(area, textScale);
}

Rect PlayerView::WallArea() const {
  if (desktopVideo_) return Rect{0, 0, desktopVideo_->Width(), desktopVideo_->Height()};
  const int top = VideoAreaTop(layoutMode_.load());
  return Rect{kVideoAreaLeft, top, kVideoAreaLeft + kVideoAreaWidth, top + kVideoAreaHeight};
}

int PlayerView::TileUnderPen(int x, int y) const {
  if (!wall_) return -1;
  if (!desktopVideo_) return wall_->TileAt(x, y);
  // The desktop layout hands on positions over its video scaled onto the
  // skin's video area; the centre of that skin pixel in the tiles' area.
  const Rect area = wall_->Area();
  const int top = VideoAreaTop(layoutMode_.load());
  const int areaX = ((x - kVideoAreaLeft) * 2 + 1) * area.Width() / (2 * kVideoAreaWidth);
  const int areaY = ((y - top) * 2 + 1) * area.Height() / (2 * kVideoAreaHeight);
  return wall_->TileAt(area.left + areaX, area.top + areaY);
}

void PlayerView::OnVideoAreaResized() {
  if (window_ && WallShown() && wall_->AreaSurface()) {
    window_->SetTimer(kWallResizeTimer, kWallResizeSettleMs);
  }
  // The hint is written again at the new size (the area stretched it).
  UpdateIdleHint(false);
}

void PlayerView::WallAreaSettled() {
  if (window_) window_->KillTimer(kWallResizeTimer);
  if (!WallShown() || !wall_->AreaSurface()) return;
  const Rect area = WallArea();
  if (!(area == wall_->Area())) wall_->ShowAgain(area);
}

void PlayerView::SetDetailSurface(WindowSurface* detail, int zoom) {
  presenter_->SetDetailSurface(detail, zoom);
  if (wall_) wall_->SetDetailSurface(detail, zoom);
}


std::shared_ptr<StreamSource> PlayerView::Source() {
  std::lock_guard<std::mutex> lock(sourceMutex_);
  return source_;
}

void PlayerView::ReplaceSource(std::shared_ptr<StreamSource> source) {
  std::shared_ptr<StreamSource> old;
  {
    std::lock_guard<std::mutex> lock(sourceMutex_);
    old = std::move(source_);
    source_ = std::move(source);
  }
  // The old source (and its threads) ends here, outside the lock.
  old.reset();
}

int32_t PlayerView::State() {
  auto source = Source();
  return source ? source->GetState() : 0;
}

std::shared_ptr<StreamSupervisor> PlayerView::LiveStream() {
  auto source = std::dynamic_pointer_cast<SupervisedSource>(Source());
  return source ? source->Stream() : nullptr;
}

bool PlayerView::KeepsLostPicture(std::u16string* mark) {
  if (WallShown() || Replaying()) return false;
  const std::shared_ptr<StreamSupervisor> stream = LiveStream();
  if (!stream) return false;
  // Stale, or lost after it played and tried again: the last picture stays
  // up, and once it is old it shows as no live one.
  const StreamStatus status = stream->Status();
  if (status.lastPictureMs == 0 ||
      (status.state != StreamState::kStale && status.state != StreamState::kRetrying &&
       status.state != StreamState::kConnecting)) {
    return false;
  }
  const int64_t now = MonotonicMs();
  if (mark && (status.state == StreamState::kStale || now - status.lastPictureMs >= staleAfterMs_)) {
    *mark = NoVideoSinceText(status.lastPictureMs, now);
  }
  return true;
}

void PlayerView::MarkStalePicture() {
  std::u16string mark;
  KeepsLostPicture(&mark);
  if (mark.empty() && !WallShown()) {
    // Damaged pictures held back: the last intact one stays, marked.
    const std::shared_ptr<StreamSupervisor> stream = LiveStream();
    if (stream) {
      const StreamStatus status = stream->Status();
      if (status.state == StreamState::kPlaying && status.recovering) mark = RecoveringText();
    }
  }
  if (!mark.empty() && !presenter_->MarkLastPicture(mark)) mark.clear();
  if (mark == markShown_) return;
  markShown_ = mark;
  if (PlayerViewObserver* observer = observer_.load()) {
    observer->OnPictureMark(mark, GetPlayerContext().fullScreen.load() != 0);
  }
}

std::u16string PlayerView::StatusText() {
  std::lock_guard<std::mutex> lock(statusMutex_);
  return statusText_;
}

void PlayerView::PaintFromAnyThread() {
  if (!window_) return;
  if (window_->IsWindowThread()) {
    Paint();
  } else {
    window_->SendMessage(kWmPaint, 0, 0);
  }
}

int PlayerView::Run() {
  if (!connectRequest_.load()) {
    if (auto source = Source()) source->RunCommand(commandArgument_.load());
    return 0;
  }
  // The new source before the old one goes: when it is the running one (the
  // same login and camera), the stream plays on untouched.
  const std::shared_ptr<StreamSource> old = Source();
  std::shared_ptr<StreamSource> source;
  if (makeSource_) source = makeSource_();
  if (source && source == old) {
    connectRequest_.store(false);
    return 0;
  }
  // StopStream, from the job: the paint goes through the window.
  StopReplay();
  if (old) old->Stop();
  PaintFromAnyThread();
  presenter_->ResetPictureSize();
  firstPictureMs_.store(0);  // the play time counts from the new stream's first picture
  ReplaceSource(source);
  PaintFromAnyThread();
  if (source && !StopRequested()) source->OpenUrl(address_);
  PaintFromAnyThread();
  connectRequest_.store(false);
  return 0;
}

void PlayerView::LoadSkin() {
  if (!window_) return;
  window_->SetWaitCursor(true);
  playerSkin_.AttachWindow(&window_->Surface());
  std::u16string path = PlayerSkin::DefaultPath();
  playerSkin_.Load(path);
  window_->SetWaitCursor(false);
}

void PlayerView::Paint() {
  if (!window_) return;
  PlayerContext& context = GetPlayerContext();
  if (desktop_) {
    if (context.fullScreen.load()) return;
    // No skin: the wall's tiles, a hint while no picture plays, or (without
    // a video area of its own) black once a stream has stopped.
    if (WallShown()) {
      wall_->Paint();
      desktopBlank_ = false;
      hintShown_ = IdleHint{};
    } else if (desktopVideo_) {
      UpdateIdleHint(true);
    } else if (IsPlaying()) {
      desktopBlank_ = false;
    } else if (!desktopBlank_) {
      desktopBlank_ = true;
      const int top = VideoAreaTop(layoutMode_.load());
      window_->Surface().FillRect(
          Rect{kVideoAreaLeft, top, kVideoAreaLeft + kVideoAreaWidth, top + kVideoAreaHeight}, 0);
    }
    // The window paints after every change it makes and at its idle repaints:
    // the bars catch up with a stream that started, stopped or was lost.
    FollowState();
    return;
  }
  if (!context.fullScreen.load() && layoutMode_.load() == 3) {
    window_->ShowControl(kIdTimeLabel, false);
    window_->ShowControl(kIdSizeLabel, true);
    window_->ShowControl(kIdTitleLabel, false);
    window_->ShowControl(kIdStatusLabel, true);
    playerSkin_.DrawBackground();
    playerSkin_.DrawViewPortPicture();
    playerSkin_.RedrawPushed();
    if (WallShown()) wall_->Paint();
    if (WallKeyShown()) DrawWallKey();
  }
}

bool PlayerView::PicturesPlaying() {
  const int32_t state = State();
  return firstPictureMs_.load() != 0 && (state == kStatePlaying || state == kStatePaused);
}

PlayerView::IdleHint PlayerView::CurrentIdleHint() {
  const ServerRecord login = GetCurrentLoginSettings();
  if (login.server.empty() && login.address.empty()) {
    return {Tr(u"No camera set up yet", u"尚未设置摄像机"),
            Tr(u"Click Setting to add a camera's login", u"点击“设置”添加摄像机的登录信息")};
  }
  std::u16string title = LoginTileName(login);
  const int channel = GetSelectedChannel();
  if (login.IsDevice() && channel >= 0 && channel < 16) {
    char camera[24];  // room for any int, which the compiler cannot rule out
    snprintf(camera, sizeof camera, ", cam%02d", channel + 1);
    title += Utf8ToWide(camera);
  }
  const int32_t state = State();
  if (state == 0 || state == kStateStopped) {
    return {title, Tr(u"Press Connect or Enter to watch", u"按“连接”或回车键观看")};
  }
  return {title, Tr(u"Connecting\u2026", u"正在连接\u2026")};
}

void PlayerView::UpdateIdleHint(bool cover) {
  if (!desktop_ || !desktopVideo_ || !window_ || WallShown() ||
      GetPlayerContext().fullScreen.load() || PicturesPlaying() || KeepsLostPicture(nullptr)) {
    return;
  }
  const Rect area{0, 0, desktopVideo_->Width(), desktopVideo_->Height()};
  const IdleHint hint = CurrentIdleHint();
  const bool there = !hintShown_.title.empty() && hintPictureCount_ == pictureCount_.load();
  if (there && hint == hintShown_ && area == hintArea_) return;
  // The last picture of a lost stream stays up while it is tried again (the
  // status bar says so); a hint takes its place when the view repaints.
  const int32_t state = State();
  if (!there && !cover && state != 0 && state != kStateStopped) return;
  ScopedLock lock(presenter_->FrameLock());
  if (PicturesPlaying()) return;  // pictures came meanwhile
  const int width = area.Width(), height = area.Height();
  if (width <= 0 || height <= 0) return;
  hintPixels_.assign(static_cast<size_t>(width) * height, 0);
  const int scale = desktopTextScale_;
  const int middle = height / 2;
  window_->DrawTextOnPixels(hintPixels_.data(), width,
                            Rect{0, middle - 30 * scale, width, middle - 4 * scale}, hint.title,
                            MakeColour(228, 233, 240), TextAlign::kCentre,
                            Font{font_.face, 20}, scale);
  window_->DrawTextOnPixels(hintPixels_.data(), width,
                            Rect{0, middle + 4 * scale, width, middle + 26 * scale}, hint.action,
                            MakeColour(150, 160, 174), TextAlign::kCentre,
                            Font{font_.face, 16}, scale);
  desktopVideo_->DrawPixels(0, 0, width, height, hintPixels_.data(), width);
  hintUp_.store(true);
  hintShown_ = hint;
  hintPictureCount_ = pictureCount_.load();
  hintArea_ = area;
}

bool PlayerView::WallKeyShown() const {
  return openedFromWall_ && !WallShown() && playerSkin_.HasWallButton() &&
         layoutMode_.load() == 3 && !GetPlayerContext().fullScreen.load();
}

void PlayerView::DrawWallKey() {
  playerSkin_.DrawWallButton(true);
  // The key's picture has the wall's icon at its left; the label follows it.
  const SkinButton& key = playerSkin_.WallButton();
  constexpr int kIconWidth = 16;
  const Rect label{key.left + kIconWidth, key.top, key.left + key.width - 3, key.top + key.height};
  window_->DrawText(label, Tr(u"Wall", u"多画面"), MakeColour(225, 232, 240), TextAlign::kCentre,
                    Font{font_.face, key.height - 4});
}

namespace {
// A horizontal pen move at least this long on the wall turns the page.
constexpr int kSwipePixels = 40;
}  // namespace

bool PlayerView::ShowWall(int tiles, int page) {
  // A wall shows a device's cameras; RTSP and ONVIF logins name one camera.
  if (!wall_ || !IsWallLayout(tiles) || !GetCurrentLoginSettings().kind.empty()) return false;
  savedWall_ = false;
  StopStream();
  const int pages = WallPageCount(tiles);
  if (page < 1) page = 1;
  if (page > pages) page = pages;
  if (openedFromWall_) {
    openedFromWall_ = false;
    playerSkin_.DrawWallButton(false);
  }
  wall_->Show(tiles, page, WallArea());
  hintShown_ = IdleHint{};
  backLayout_ = tiles;
  backPage_ = page;
  wallPages_ = pages;
  // The channel box names the wall, however it came.
  if (window_) window_->SendMessage(kMsgSelectChannel, 0, 0);
  UpdateDesktopControls();
  WriteSettingDword(u"WallLayout", static_cast<uint32_t>(tiles));
  WriteSettingDword(u"WallPage", static_cast<uint32_t>(page));
  return true;
}

bool PlayerView::ShowSavedWall(int page) {
  if (!wall_) return false;
  const std::vector<ServerRecord> logins = ReadSavedLogins();
  if (logins.empty()) return false;
  const int count = static_cast<int>(logins.size());
  const int pages = SavedWallPageCount(count);
  page = std::min(std::max(page, 1), pages);
  StopStream();
  if (openedFromWall_) {
    openedFromWall_ = false;
    playerSkin_.DrawWallButton(false);
  }
  wall_->ShowTiles(SavedWallLayout(count), page, SavedWallTiles(logins, page), WallArea());
  hintShown_ = IdleHint{};
  savedWall_ = true;
  backLayout_ = SavedWallLayout(count);
  backPage_ = page;
  wallPages_ = pages;
  // The channel box names the wall, however it came.
  if (window_) window_->SendMessage(kMsgSelectChannel, 0, 0);
  UpdateDesktopControls();
  return true;
}

bool PlayerView::TurnWallPage(int delta) {
  if (!WallShown()) return false;
  const int pages = savedWall_ ? SavedWallPageCount(static_cast<int>(ReadSavedLogins().size()))
                               : WallPageCount(wall_->Layout());
  if (pages < 1) return false;
  const int page = ((wall_->Page() - 1 + delta) % pages + pages) % pages + 1;
  return savedWall_ ? ShowSavedWall(page) : ShowWall(wall_->Layout(), page);
}

bool PlayerView::OpenTile(int tile) {
  if (!WallShown() || tile < 0 || tile >= wall_->Tiles()) return false;
  const int channel = wall_->TileChannel(tile);
  // A saved-cameras tile plays its own login.
  if (const WallTile* entry = wall_->TileEntry(tile); entry && savedWall_)
    SetCurrentLoginSettings(entry->login);
  wall_->Hide();
  openedFromWall_ = true;
  SetSelectedChannel(channel);
  if (window_) window_->SendMessage(kMsgSelectChannel, 0, 0);
  PaintFromAnyThread();
  OpenAddress(kDefaultStreamAddress);
  return true;
}

void PlayerView::CloseWall() {
  if (wall_) wall_->StopAll();
}

bool PlayerView::BackToWall() {
  if (WallShown() || backLayout_ == 0) return false;
  return savedWall_ ? ShowSavedWall(backPage_) : ShowWall(backLayout_, backPage_);
}

void PlayerView::DrawWallPictures() {
  if (WallShown() && !GetPlayerContext().fullScreen.load()) wall_->DrawNewPictures();
}

void PlayerView::OnPenDown(int x, int y) {
  if (!window_) return;
  window_->SetCapture();
  PlayerContext& context = GetPlayerContext();
  if (WallShown()) {
    // On the wall: a tap opens a tile, a swipe or the left and right
    // controls turn the page. Elsewhere the window behaves as without a
    // stream (the other controls have no camera to steer).
    wallPenX_ = -1;
    if (TileUnderPen(x, y) >= 0) {
      wallPenX_ = x;
      wallPenY_ = y;
      return;
    }
    for (PlayerButtonId id : {PlayerButtonId::kControlLeft, PlayerButtonId::kControlRight}) {
      SkinButton& button = playerSkin_.Button(id);
      if (layoutMode_.load() == 3 && playerSkin_.HitTest(x, y, button)) {
        playerSkin_.DrawPushed(button);
        TurnWallPage(id == PlayerButtonId::kControlLeft ? -1 : 1);
        return;
      }
    }
  }
  if (WallKeyShown() && playerSkin_.HitTest(x, y, playerSkin_.WallButton())) {
    BackToWall();
    return;
  }
  if (layoutMode_.load() == 3 && !context.fullScreen.load()) {
    // The quit zone in the top right corner.
    if (x >= 212 && x < 237 && y >= 2 && y < 27) {
      int answer = IsEnglish()
                       ? window_->MessageBox(u"Do you quit the application?", u"Warring",
                                             kMbYesNo | kMbTopmost)
                       : window_->MessageBox(u"退出应用程序?", u"提示", kMbYesNo | kMbTopmost);
      if (answer == kIdYes) window_->PostQuit(0);
      return;
    }
    bool hit = false;
    for (const PtzButton& ptz : kPtzButtons) {
      SkinButton& button = playerSkin_.Button(ptz.id);
      if (playerSkin_.HitTest(x, y, button)) {
        playerSkin_.DrawPushed(button);
        SendControl(ptz.controlCode);
        hit = true;
        break;
      }
    }
    if (!hit) {
      SkinButton& photo = playerSkin_.Button(PlayerButtonId::kControlPhoto);
      if (playerSkin_.HitTest(x, y, photo)) {
        playerSkin_.DrawPushed(photo);
        RequestSnapshot();
      }
    }
    // The control area below the video.
    if (x >= 0 && x < 240 && y >= 260 && y < 320 && !context.fullScreen.load()) return;
  }
  if (IsPlaying() || context.fullScreen.load()) ToggleFullScreen();
}

void PlayerView::OnPenUp(int x, int y) {
  PlayerContext& context = GetPlayerContext();
  if (wallPenX_ >= 0) {
    const int downX = wallPenX_;
    const int downY = wallPenY_;
    wallPenX_ = -1;
    if (WallShown()) {
      if (x - downX <= -kSwipePixels) {
        TurnWallPage(1);
      } else if (x - downX >= kSwipePixels) {
        TurnWallPage(-1);
      } else {
        OpenTile(TileUnderPen(downX, downY));
      }
    }
    if (window_) window_->ReleaseCapture();
    return;
  }
  if (layoutMode_.load() == 3 && !context.fullScreen.load()) {
    for (const PtzButton& ptz : kPtzButtons) {
      SkinButton& button = playerSkin_.Button(ptz.id);
      if (playerSkin_.HitTest(x, y, button) || button.isPushed) {
        playerSkin_.DrawNormal(button);
        SendControl(kStopControlCode);
      }
    }
    SkinButton& photo = playerSkin_.Button(PlayerButtonId::kControlPhoto);
    if (playerSkin_.HitTest(x, y, photo) || photo.isPushed) playerSkin_.DrawNormal(photo);
  }
  if (window_) window_->ReleaseCapture();
}

void PlayerView::SendControl(int code) {
  auto source = Source();
  if (!source || source->GetState() != kStatePlaying) return;
  source->Control(kControlPtz, code, 0);
  GetLog().LogWrite(kLogWarning, "SendControlcode start...");
  if (PlayerViewObserver* observer = observer_.load()) observer->OnPtz(GetSelectedChannel(), code);
}

void PlayerView::RequestSnapshot() {
  if (!IsPlaying()) return;
  presenter_->RequestSnapshot();
  GetLog().LogWrite(kLogWarning, "SendControlcode start...");
}

void PlayerView::ToggleFullScreen() {
  if (!window_) return;
  PlayerContext& context = GetPlayerContext();
  bool on = context.fullScreen.load() == 0;
  context.fullScreen.store(on ? 1 : 0);
  presenter_->SetFullScreen(on);
  static const int kControls[] = {kIdSizeLabel,     kIdTitleLabel,     kIdTimeLabel,
                                  kIdStatusLabel,   kIdChannelBox,     kIdConnectButton,
                                  kIdSettingButton, kIdChannelLabel,   kIdRateLabel,
                                  kIdHistoryButton, kIdSnapshotButton, kIdFullScreenButton};
  if (on) {
    ToggleTaskBar();
    for (int id : kControls) window_->ShowControl(id, false);
    MarkStalePicture();
    return;
  }
  {
    // No picture is presented while the controls come back.
    ScopedLock lock(presenter_->FrameLock());
    ToggleTaskBar();
    window_->ShowControl(kIdSizeLabel, true);
    window_->ShowControl(kIdTitleLabel, true);
    window_->ShowControl(kIdTimeLabel, layoutMode_.load() == 1 || desktop_);
    for (int id : {kIdStatusLabel, kIdChannelBox, kIdConnectButton, kIdSettingButton,
                   kIdChannelLabel, kIdRateLabel, kIdHistoryButton, kIdSnapshotButton,
                   kIdFullScreenButton}) {
      window_->ShowControl(id, true);
    }
  }
  // The screen under the full-screen picture is the window's again.
  window_->Invalidate(nullptr, false);
  MarkStalePicture();
}

void PlayerView::ToggleTaskBar() {
  // There is no task bar to hide here. A screen larger than the window gets
  // the whole of it for the full-screen picture, as the handheld's window
  // grew over the task bar.
  if (!window_) return;
  Rect screen = window_->ScreenRect();
  bool on = GetPlayerContext().fullScreen.load() != 0;
  if (on) {
    Rect current = window_->WindowRect();
    if (screen.Width() > current.Width() || screen.Height() > current.Height()) {
      windowedRect_ = current;
      window_->MoveWindow(screen);
    }
  } else if (!windowedRect_.IsEmpty()) {
    window_->MoveWindow(windowedRect_);
    windowedRect_ = Rect{};
  }
}

void PlayerView::ShowTaskBar() {}

void PlayerView::Refresh() {
  if (!window_) return;
  if (wall_ && !GetPlayerContext().fullScreen.load()) wall_->Refresh();
  if (gFirstRefresh.exchange(false)) {
    if (autoConnectCheck_) autoConnectCheck_();
  }
  PlayerContext& context = GetPlayerContext();
  auto source = Source();
  MarkStalePicture();
  if (context.fullScreen.load()) {
    // The hidden status line still follows the stream, and the events with it.
    if (source) FollowSourceStatus(*source);
    return;
  }
  char size[64];
  if (layoutMode_.load() == 4 || desktop_) {
    snprintf(size, sizeof size, "%dx%d", presenter_->PictureWidth(), presenter_->PictureHeight());
  } else {
    snprintf(size, sizeof size, "size:%dx%d", presenter_->PictureWidth(),
             presenter_->PictureHeight());
  }
  window_->SetControlText(kIdChannelLabel, Tr(u"Items:", u"通道:"));
  std::u16string status = StatusText();
  if (!status.empty()) SetStatusLabel(status);
  // The desktop's status bar leaves the play time, the picture size and the
  // bit rate blank on a wall, whose tiles are not the last stream's; the size
  // and the rate also while no stream plays (nothing played yet, or stopped).
  const bool wall = desktop_ && WallShown();
  window_->SetControlText(kIdTimeLabel, wall ? std::u16string()
                                             : FormatPlayTime(desktop_ ? PlaySeconds(MonotonicMs())
                                                                       : GetPosition() / 1000));
  const bool describes = !desktop_ || (!wall && presenter_->PictureWidth() > 0 && source &&
                                       source->GetState() == kStatePlaying);
  if (!describes) size[0] = 0;
  window_->SetControlText(kIdSizeLabel, Utf8ToWide(size));
  if (desktop_) {
    // Blank too while the source reports no rate (RTSP and ONVIF sources,
    // a device stream's first second) rather than a wrong "0 kbit/s".
    char rate[32];
    const int kbits = source ? source->GetBitRate() : 0;
    snprintf(rate, sizeof rate, "%d kbit/s", kbits);
    if (!describes || kbits <= 0) rate[0] = 0;
    window_->SetControlText(kIdRateLabel, Utf8ToWide(rate));
  }
  window_->SetControlText(kIdTitleLabel, context.titleText);

  UpdateDesktopControls();
  UpdateIdleHint(false);
  if (!source) {
    window_->SendMessage(kMsgConnectTexts, 0, 0);
    return;
  }
  FollowSourceStatus(*source);
  // The desktop's button says what a click on it does: anything but a
  // stopped stream (connecting, retrying, refused) is stopped by it.
  const int32_t state = source->GetState();
  if (desktop_ ? state != kStateStopped && state != 0 : state == kStatePlaying) {
    window_->SetControlText(kIdConnectButton, Tr(u"Disconnect", u"断开"));
    window_->SendMessage(kMsgConnectTexts, 0, 1);
  } else {
    if (layoutMode_.load() == 3) window_->SetControlText(kIdConnectButton, Tr(u"Connect", u"连接"));
    window_->SendMessage(kMsgConnectTexts, 0, 0);
  }
}

void PlayerView::FollowSourceStatus(StreamSource& source) {
  // Reading the status changes nothing: the stream recovers by itself.
  std::u16string text = AnsiToWide(source.GetStatusText());
  if (text.size() > kStatusTextMax) text.resize(kStatusTextMax);
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    statusText_ = text;
  }
  SetStatusLabel(text);
  // The desktop's status bar also says that the picture shown is an old one.
  if (desktop_ && !WallShown() && !markShown_.empty() && text != markShown_) {
    window_->SetControlText(kIdStatusLabel, text + u" \u00b7 " + markShown_);
  }
}

void PlayerView::SetStatusLabel(const std::u16string& text) {
  // The desktop's status bar describes a wall as a whole; the events still
  // report the live stream's own text.
  if (!desktop_ || !WallShown()) window_->SetControlText(kIdStatusLabel, text);
  if (text != lastStatusLabel_) {
    lastStatusLabel_ = text;
    if (PlayerViewObserver* observer = observer_.load()) observer->OnStatus(text, State());
  }
}

void PlayerView::UpdateDesktopControls() {
  if (!desktop_ || !window_) return;
  const bool wall = WallShown();
  if (wall) {
    window_->SetControlText(
        kIdStatusLabel, WallView::StatusLine(wall_->Layout(), savedWall_, wall_->Page(), wallPages_,
                                             wall_->LiveTiles(), wall_->Tiles()));
  }
  const int live = !wall && IsPlaying() ? 1 : 0;
  if (live == desktopLive_) return;
  desktopLive_ = live;
  window_->EnableControl(kIdSnapshotButton, live != 0);
  // Full screen shows one camera; its button also leaves full screen, where it is hidden.
  window_->EnableControl(kIdFullScreenButton, live != 0);
  for (size_t i = 0; i < kPtzButtons.size(); ++i) {
    window_->ShowControl(kIdPtzOverlayFirst + static_cast<int>(i), live != 0);
  }
}

void PlayerView::FollowState() {
  if (!desktop_ || !window_ || GetPlayerContext().fullScreen.load()) return;
  auto source = Source();
  const int32_t state = source ? source->GetState() : 0;
  const bool wall = WallShown();
  const FollowedState now{state, wall, PicturesPlaying(), presenter_->PictureWidth(),
                          presenter_->PictureHeight(), IsEnglish()};
  if (now == followed_) return;
  followed_ = now;
  UpdateDesktopControls();
  // What a click on Connect does (the language's texts with it).
  window_->SendMessage(kMsgConnectTexts, 0, state != kStateStopped && state != 0 ? 1 : 0);
  // The status text where the source's own is known without asking it (the
  // poll asks, and writes the status events).
  if (source && !wall && markShown_.empty() &&
      (state == kStatePlaying || state == kStateStopped)) {
    const std::string text = state == kStatePlaying ? GetStatusText(StatusText::kPlaying)
                                                    : source->LastStatusText();
    if (!text.empty()) window_->SetControlText(kIdStatusLabel, AnsiToWide(text));
  }
  const bool describes = !wall && state == kStatePlaying && now.pictures && now.width > 0;
  char size[32] = "";
  if (describes) snprintf(size, sizeof size, "%dx%d", now.width, now.height);
  window_->SetControlText(kIdSizeLabel, Utf8ToWide(size));
  if (!describes) window_->SetControlText(kIdRateLabel, u"");
  window_->SetControlText(kIdTimeLabel,
                          wall ? std::u16string() : FormatPlayTime(PlaySeconds(MonotonicMs())));
  UpdateIdleHint(false);
}

std::u16string PlayerView::FormatPlayTime(int seconds) {
  char text[32];
  if (seconds < 0) seconds = 0;
  if (seconds < 60) {
    snprintf(text, sizeof text, "00:00:%02d", seconds);
  } else if (seconds < 3600) {
    snprintf(text, sizeof text, "00:%02d:%02d", seconds / 60, seconds % 60);
  } else {
    snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60,
             seconds % 60);
  }
  return Utf8ToWide(text);
}

int PlayerView::OpenAddress(const std::u16string& address) {
  // A stream opened in the live view takes the video area from the wall.
  if (WallShown()) {
    wall_->Hide();
    // The channel box named the wall; it names the camera again.
    if (window_) window_->PostMessage(kMsgSelectChannel, 0, 0);
  }
  connectRequest_.store(true);
  if (IsRunning() || address.empty()) return 1;
  address_ = address.substr(0, kStreamAddressMax);
  Start();
  return 1;
}

void PlayerView::RunCommand(int argument) {
  connectRequest_.store(false);
  commandArgument_.store(argument);
  if (!IsRunning()) Start();
}

int PlayerView::PlaySeconds(int64_t nowMs) {
  const int64_t first = firstPictureMs_.load();
  if (first == 0 || !IsPlaying()) return 0;
  return static_cast<int>((nowMs - first) / 1000);
}

int32_t PlayerView::GetPosition() {
  auto source = Source();
  return source ? source->GetPosition() : 0;
}

void PlayerView::Pause() {
  auto source = Source();
  if (source && source->GetState() == kStatePlaying) source->Pause();
}

void PlayerView::Resume() {
  auto source = Source();
  if (source && source->GetState() == kStatePaused) source->Resume();
}

void PlayerView::Play() {
  if (auto source = Source()) source->Open(0, 0);
}

void PlayerView::StopStream() {
  StopReplay();
  if (auto source = Source()) source->Stop();
  PaintFromAnyThread();
}

void PlayerView::CloseStream() {
  StopReplay();
  if (auto source = Source()) source->Stop();
  ReplaceSource(nullptr);
}

bool PlayerView::Replaying() const {
  std::lock_guard<std::mutex> lock(replayMutex_);
  return player_ != nullptr;
}

bool PlayerView::StartReplay(int seconds, std::u16string* refusal) {
  const std::shared_ptr<StreamSupervisor> stream = WallShown() ? nullptr : LiveStream();
  const ReplayBuffer* buffer = stream ? stream->Replay() : nullptr;
  std::u16string why;
  if (!stream) {
    why = Tr(u"No camera shown", u"\u6CA1\u6709\u663E\u793A\u6444\u50CF\u673A");
  } else if (!buffer) {
    why = Tr(u"Replay is off (replay minutes is 0)",
             u"\u56DE\u653E\u5DF2\u5173\u95ED\uFF08\u56DE\u653E\u5206\u949F\u6570\u4E3A 0\uFF09");
  } else if (buffer->Info().codec == ReplayCodec::kOther) {
    why = Tr(u"Replay needs H.264 or H.265: this camera sends MJPEG",
             u"\u56DE\u653E\u9700\u8981 H.264 \u6216 "
             u"H.265\uFF1A\u6B64\u6444\u50CF\u673A\u53D1\u9001 MJPEG");
  } else if (buffer->Span().Empty()) {
    why = Tr(u"Nothing kept for replay yet", u"\u5C1A\u65E0\u53EF\u56DE\u653E\u7684\u5F55\u50CF");
  }
  if (!why.empty()) {
    if (refusal) *refusal = why;
    return false;
  }
  const int64_t wallMs = SystemWallMs() - int64_t{seconds} * 1000;
  std::lock_guard<std::mutex> lock(replayMutex_);
  if (!player_) {
    // The label's texts first (the window thread's text drawing), then the
    // live pictures stop reaching the presenter before the player starts.
    if (window_) replayLabel_.Prepare(*window_, font_, Tr(u"Replay", u"\u56DE\u653E"));
    stream->Pictures().Detach(presenter_.get());
    replayStream_ = stream;
    replayPictures_ = std::make_unique<ReplayPictures>(*presenter_);
    player_ = std::make_unique<ReplayPlayer>(*buffer, *replayPictures_);
  }
  player_->Seek(wallMs);
  player_->Play();
  return true;
}

void PlayerView::StopReplay() {
  std::unique_ptr<ReplayPlayer> player;
  std::unique_ptr<ReplayPictures> pictures;
  std::shared_ptr<StreamSupervisor> stream;
  {
    std::lock_guard<std::mutex> lock(replayMutex_);
    player = std::move(player_);
    pictures = std::move(replayPictures_);
    stream = std::move(replayStream_);
  }
  if (!player) return;
  player.reset();  // its thread ends here
  presenter_->SetPictureLabel({});
  // The live pictures again, while the live view still shows that stream.
  if (LiveStream() == stream) stream->Pictures().Attach(presenter_.get());
}

void PlayerView::RequestReplay(ReplayRequest request, int seconds) {
  PlayerViewObserver* observer = observer_.load();
  auto report = [observer](const std::string& fields) {
    if (observer) observer->OnEvent("\"event\":\"replay\"," + fields);
  };
  if (request == ReplayRequest::kStart) {
    std::u16string refusal;
    if (!StartReplay(seconds, &refusal)) {
      report("\"state\":\"refused\",\"error\":" + JsonString(WideToUtf8(refusal)));
      return;
    }
    const int64_t now = SystemWallMs();
    report("\"state\":\"seek\",\"seconds\":" + std::to_string(seconds) + ",\"wall\":" +
           std::to_string(now - int64_t{seconds} * 1000) + ",\"now\":" + std::to_string(now));
    return;
  }
  if (request == ReplayRequest::kLive) {
    const bool was = Replaying();
    StopReplay();
    if (was) report("\"state\":\"live\"");
    return;
  }
  std::string state;
  {
    std::lock_guard<std::mutex> lock(replayMutex_);
    if (!player_) return;
    bool play = request == ReplayRequest::kPlay;
    if (request == ReplayRequest::kToggle) play = !player_->Position().playing;
    if (play) {
      player_->Play();
    } else {
      player_->Pause();
    }
    state = play ? "play" : "pause";
  }
  report("\"state\":\"" + state + "\"");
}

void PlayerView::ShowBanner(const std::u16string& text, int kind) {
  if (!window_) return;
  Rect rect;
  TextAlign align = TextAlign::kLeft;
  switch (kind) {
    case 0:
      rect = Rect{0, 0, 100, 16};
      break;
    case 1:
      rect = Rect{0, 222, 200, 238};
      break;
    case 3:
      rect = Rect{140, 0, 240, 16};
      align = TextAlign::kRight;
      break;
    default:
      return;
  }
  window_->Surface().FillRect(rect, 0);
  window_->DrawText(rect, text, kWhite, align, font_);
}

}  // namespace tolvik
