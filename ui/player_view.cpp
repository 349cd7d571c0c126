#include "ui/player_view.h"

#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <vector>

#include "media/frame_queue.h"
#include "media/snapshot.h"
#include "media/sync_clock.h"
#include "media/video_play_thread.h"
#include "onvif/onvif_source.h"
#include "platform/fnv1a.h"
#include "platform/text_converter.h"
#include "protocol/device_session.h"
#include "protocol/rtsp_address.h"
#include "protocol/rtsp_source.h"
#include "shell/diagnostic_log.h"
#include "shell/player_context.h"
#include "shell/session_settings.h"
#include "shell/status_texts.h"
#include "ui/login_dialog.h"

namespace tolvik {
namespace {

std::atomic<bool> gFirstRefresh{true};
std::atomic<bool> gTaskBarHidden{false};
std::atomic<PlayerView*> gPlayerView{nullptr};

constexpr size_t kStatusTextMax = 259;
constexpr size_t kStreamAddressMax = 400;
constexpr int kVideoWidth = 240;
constexpr int kVideoHeight = 192;

// Which device time stamp belongs to a frame the play thread presents: the
// frames are recognised by their length and a hash of their bytes, in the
// order they were queued.
class FrameStamps {
 public:
  static FrameStamps& Instance() {
    static FrameStamps stamps;
    return stamps;
  }
  void Queued(const uint8_t* data, int32_t length, uint32_t timeStamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({Key(data, length), timeStamp});
    if (entries_.size() > 1024) entries_.pop_front();
  }
  uint32_t Presented(const uint8_t* data, int32_t length) {
    uint64_t key = Key(data, length);
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].key == key) {
        uint32_t stamp = entries_[i].timeStamp;
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(i) + 1);
        return stamp;
      }
    }
    return 0;
  }

 private:
  struct Entry {
    uint64_t key;
    uint32_t timeStamp;
  };
  static uint64_t Key(const uint8_t* data, int32_t length) {
    uint64_t hash = kFnv1aOffset ^ static_cast<uint64_t>(length);
    auto mix = [&](int from, int to) {
      hash = Fnv1a(data + from, static_cast<size_t>(to - from), hash);
    };
    if (length <= 256) {
      mix(0, length);
    } else {
      mix(0, 128);
      mix(length / 2 - 32, length / 2 + 32);
      mix(length - 128, length);
    }
    return hash;
  }
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

// The frame queue as the session sees it, noting each frame's time stamp.
class StampingFrameSink final : public FrameSink {
 public:
  explicit StampingFrameSink(std::unique_ptr<FrameQueue> queue) : queue_(std::move(queue)) {}
  int InserMsg(const uint8_t* data, int32_t length, uint32_t timeStamp) override {
    if (data && length > 0) FrameStamps::Instance().Queued(data, length, timeStamp);
    return queue_->InserMsg(data, length, timeStamp);
  }
  void WakeVideoThread() override { queue_->WakeVideoThread(); }
  int GetFrameCount() override { return queue_->GetFrameCount(); }
  void Flush() override { queue_->Flush(); }
  void Reset() override { queue_->Reset(); }
  void SetSystemPacket(const SystemPacket& packet) override { queue_->SetSystemPacket(packet); }
  void ApplySystemPacket() override { queue_->ApplySystemPacket(); }
  int GetBufferPercent() override { return queue_->GetBufferPercent(); }
  void ResetClock() override { queue_->ResetClock(); }
  int32_t GetPlayPosition() override { return queue_->GetPlayPosition(); }

 private:
  std::unique_ptr<FrameQueue> queue_;
};

// The source for the current login: a device session, an RTSP stream or an
// ONVIF camera.
std::unique_ptr<StreamSource> MakeDeviceSession() {
  auto queue = std::make_unique<FrameQueue>(MakeVideoPlayThreadFactory(), &SyncClock::Instance());
  auto frames = std::make_unique<StampingFrameSink>(std::move(queue));
  const ServerRecord login = GetCurrentLoginSettings();
  if (login.kind == kLoginKindRtsp) {
    const std::string address = AddressWithCredentials(
        WideToUtf8(login.address), WideToUtf8(login.user), WideToUtf8(login.password));
    return std::make_unique<RtspSource>(
        std::move(frames),
        [address] {
          return StreamTarget{address, StreamFailure::kNone, ""};
        },
        RtspOptions{});
  }
  if (login.kind == kLoginKindOnvif) {
    OnvifLogin camera{WideToUtf8(login.server), std::atoi(WideToUtf8(login.port).c_str()),
                      WideToUtf8(login.user), WideToUtf8(login.password)};
    return std::make_unique<OnvifSource>(std::move(frames), std::move(camera));
  }
  return std::make_unique<DeviceSession>(std::move(frames));
}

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
  void PresentFrame(const uint8_t* data, int length) override {
    if (data && length > 0) {
      recentStamps_[presented_ % kRecentStamps] = FrameStamps::Instance().Presented(data, length);
      ++presented_;
    }
    VideoPresenter::PresentFrame(data, length);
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
    PlayerContext& context = GetPlayerContext();
    observer->OnFrame(PictureStamp(), context.pictureWidth.load(), context.pictureHeight.load(),
                      fullScreen, windowed);
  }
  // The time stamp of the frame whose picture is drawn: with B-frames that is
  // an earlier frame than the one just presented.
  uint32_t PictureStamp() const {
    const uint64_t back = static_cast<uint64_t>(PictureUnitsBack());
    if (back >= kRecentStamps || back >= presented_) return 0;
    return recentStamps_[(presented_ - 1 - back) % kRecentStamps];
  }
  static constexpr uint64_t kRecentStamps = 32;  // above the deepest reorder H.264 allows
  PlayerView& view_;
  TapSurface* surface_;
  uint32_t recentStamps_[kRecentStamps] = {};
  uint64_t presented_ = 0;
};

bool FirstRefreshPending() { return gFirstRefresh.load(); }
void SetFirstRefreshPending(bool pending) { gFirstRefresh.store(pending); }
bool TaskBarHidden() { return gTaskBarHidden.load(); }
PlayerView* GetPlayerView() { return gPlayerView.load(); }

PlayerView::PlayerView(ScreenMetrics& screen) : screen_(screen) {
  makeSource_ = MakeDeviceSession;
  autoConnectCheck_ = [this] {
    if (IsAutoConnectOn()) OpenAddress(kDefaultStreamAddress);
  };
  tapSurface_ = std::make_unique<TapSurface>(*this);
  presenter_ = std::make_unique<ViewPresenter>(*this, tapSurface_.get(), screen_);
  presenter_->SetLayoutMode(0);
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
  CloseStream();
  PlayerContext& context = GetPlayerContext();
  if (context.presentingView.load() == presenter_.get()) context.presentingView.store(nullptr);
  gPlayerView.store(nullptr);
}

VideoPresenter& PlayerView::Presenter() { return *presenter_; }
bool PlayerView::SnapshotRequested() const { return presenter_->SnapshotRequested(); }

void PlayerView::AttachWindow(Window* window) {
  window_ = window;
  if (window) presenter_->OpenFrameBuffer(window);
  GetPlayerContext().presentingView.store(presenter_.get());
}

void PlayerView::SetLayoutMode(int mode) {
  layoutMode_.store(mode);
  presenter_->SetLayoutMode(mode);
}

void PlayerView::SetDesktopScreen(bool desktop) { presenter_->SetDesktopScreen(desktop); }

void PlayerView::SetDetailSurface(WindowSurface* detail, int zoom) {
  presenter_->SetDetailSurface(detail, zoom);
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
  // StopStream, from the job: the paint goes through the window.
  if (auto source = Source()) source->Stop();
  PaintFromAnyThread();
  PlayerContext& context = GetPlayerContext();
  context.pictureWidth.store(0);
  context.pictureHeight.store(0);
  ReplaceSource(nullptr);

  std::shared_ptr<StreamSource> source;
  if (makeSource_) source = std::shared_ptr<StreamSource>(makeSource_());
  {
    std::lock_guard<std::mutex> lock(sourceMutex_);
    source_ = source;
  }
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
  if (!context.fullScreen.load() && layoutMode_.load() == 3) {
    window_->ShowControl(kIdTimeLabel, false);
    window_->ShowControl(kIdSizeLabel, true);
    window_->ShowControl(kIdTitleLabel, false);
    window_->ShowControl(kIdStatusLabel, true);
    playerSkin_.DrawBackground();
    playerSkin_.DrawViewPortPicture();
    playerSkin_.RedrawPushed();
  }
}

void PlayerView::OnPenDown(int x, int y) {
  if (!window_) return;
  window_->SetCapture();
  PlayerContext& context = GetPlayerContext();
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
        if (IsPlaying()) {
          presenter_->RequestSnapshot();
          GetLog().LogWrite(kLogWarning, "SendControlcode start...");
        }
      }
    }
    // The control area below the video.
    if (x >= 0 && x < 240 && y >= 260 && y < 320 && !context.fullScreen.load()) return;
  }
  if (IsPlaying() || context.fullScreen.load()) ToggleFullScreen();
}

void PlayerView::OnPenUp(int x, int y) {
  PlayerContext& context = GetPlayerContext();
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

void PlayerView::ToggleFullScreen() {
  if (!window_) return;
  PlayerContext& context = GetPlayerContext();
  bool on = context.fullScreen.load() == 0;
  context.fullScreen.store(on ? 1 : 0);
  presenter_->SetFullScreen(on);
  static const int kControls[] = {kIdSizeLabel,     kIdTitleLabel,  kIdTimeLabel,
                                  kIdStatusLabel,   kIdChannelBox,  kIdConnectButton,
                                  kIdSettingButton, kIdChannelLabel};
  if (on) {
    ToggleTaskBar();
    for (int id : kControls) window_->ShowControl(id, false);
    return;
  }
  {
    // No picture is presented while the controls come back.
    ScopedLock lock(presenter_->FrameLock());
    ToggleTaskBar();
    window_->ShowControl(kIdSizeLabel, true);
    window_->ShowControl(kIdTitleLabel, true);
    window_->ShowControl(kIdTimeLabel, layoutMode_.load() == 1);
    for (int id :
         {kIdStatusLabel, kIdChannelBox, kIdConnectButton, kIdSettingButton, kIdChannelLabel}) {
      window_->ShowControl(id, true);
    }
  }
  // The screen under the full-screen picture is the window's again.
  window_->Invalidate(nullptr, false);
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
  if (gFirstRefresh.exchange(false)) {
    if (autoConnectCheck_) autoConnectCheck_();
  }
  PlayerContext& context = GetPlayerContext();
  auto source = Source();
  // In stream mode 2 the queue holds frames back until the buffered video passes the buffer
  // time, and only the buffer progress poll notices that: poll it here, full screen included,
  // so that such a stream starts playing.
  if (source && source->GetState() == kStatePlaying) source->GetBufferPercent();
  if (context.fullScreen.load()) return;
  char size[64];
  if (layoutMode_.load() == 4) {
    snprintf(size, sizeof size, "%dx%d", context.pictureWidth.load(), context.pictureHeight.load());
  } else {
    snprintf(size, sizeof size, "size:%dx%d", context.pictureWidth.load(),
             context.pictureHeight.load());
  }
  window_->SetControlText(kIdChannelLabel, Tr(u"Items:", u"通道:"));
  std::u16string status = StatusText();
  if (!status.empty()) SetStatusLabel(status);
  window_->SetControlText(kIdTimeLabel, FormatPlayTime(GetPosition() / 1000));
  window_->SetControlText(kIdSizeLabel, Utf8ToWide(size));
  window_->SetControlText(kIdTitleLabel, context.titleText);

  if (!source) {
    window_->SendMessage(kMsgConnectTexts, 0, 0);
    return;
  }
  std::u16string text = AnsiToWide(source->GetStatusText());
  if (text.size() > kStatusTextMax) text.resize(kStatusTextMax);
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    statusText_ = text;
  }
  SetStatusLabel(text);
  if (source->GetState() == kStatePlaying) {
    window_->SetControlText(kIdConnectButton, Tr(u"Disconnect", u"断开"));
    window_->SendMessage(kMsgConnectTexts, 0, 1);
  } else {
    if (layoutMode_.load() == 3) window_->SetControlText(kIdConnectButton, Tr(u"Connect", u"连接"));
    window_->SendMessage(kMsgConnectTexts, 0, 0);
  }
}

void PlayerView::SetStatusLabel(const std::u16string& text) {
  window_->SetControlText(kIdStatusLabel, text);
  if (text != lastStatusLabel_) {
    lastStatusLabel_ = text;
    if (PlayerViewObserver* observer = observer_.load()) observer->OnStatus(text, State());
  }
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
  if (auto source = Source()) source->Stop();
  PaintFromAnyThread();
}

void PlayerView::CloseStream() {
  if (auto source = Source()) source->Stop();
  ReplaceSource(nullptr);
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
