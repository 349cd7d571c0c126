#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/annexb.h"
#include "media/test_clip.h"
#include "media/video_decoder.h"
#include "platform/app_folder.h"
#include "platform/kernel.h"
#include "platform/settings_store.h"
#include "platform/video_area_surface.h"
#include "platform/virtual_keys.h"
#include "platform/window_memory.h"
#include "shell/player_context.h"
#include "shell/session_settings.h"
#include "shell/settings.h"
#include "shell/status_texts.h"
#include "stream/fake_camera.h"

namespace tolvik {
namespace {

// A stream source that records what the view asks of it.
struct FakeLog {
  std::mutex mutex;
  std::vector<std::u16string> opened;
  std::vector<std::pair<int, int>> controls;
  std::atomic<int> stops{0};
  std::atomic<int> made{0};
  std::atomic<int> polls{0};
  std::atomic<int32_t> nextState{kStatePlaying};
  std::atomic<int> bitRate{0};  // kbit/s
  std::string status = "Playing";
  // While set, Stop waits until stopsMayEnd (a stop that hangs on the network).
  std::atomic<bool> stopsBlock{false};
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool stopsMayEnd = false;
  void LetStopsEnd() {
    std::lock_guard<std::mutex> lock(gateMutex);
    stopsMayEnd = true;
    gateChanged.notify_all();
  }
};

class FakeSource : public StreamSource {
 public:
  explicit FakeSource(FakeLog& log) : log_(log) {}
  int OpenUrl(const std::u16string& address) override {
    std::lock_guard<std::mutex> lock(log_.mutex);
    log_.opened.push_back(address);
    state = log_.nextState.load();
    return 1;
  }
  void Stop() override {
    ++log_.stops;
    if (log_.stopsBlock.load()) {
      std::unique_lock<std::mutex> lock(log_.gateMutex);
      log_.gateChanged.wait(lock, [this] { return log_.stopsMayEnd; });
    }
    state = kStateStopped;
  }
  std::string GetStatusText() override {
    ++log_.polls;
    std::lock_guard<std::mutex> lock(log_.mutex);
    return log_.status;
  }
  int GetBitRate() override { return log_.bitRate.load(); }
  int Control(int command, int argument, int) override {
    std::lock_guard<std::mutex> lock(log_.mutex);
    log_.controls.emplace_back(command, argument);
    return 0;
  }

 private:
  FakeLog& log_;
};

// Keeps the status texts the view reports.
struct RecordingObserver : PlayerViewObserver {
  void OnStatus(const std::u16string& text, int) override { statuses.push_back(text); }
  std::vector<std::u16string> statuses;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppFolder(TOLVIK_SOURCE_DIR);  // the default skin
    SetSettingsStore(std::make_unique<MemorySettingsStore>());
    SetEnglishTexts();
    SetSelectedChannel(0);
    SetFirstRefreshPending(false);
    GetPlayerContext().fullScreen = 0;
    view_ = MakeView();
    MainWindow::Hooks hooks;
    hooks.loadLastLogin = [] {};
    hooks.chooseLanguage = [] { SetEnglishTexts(); };
    hooks.settingsDialog = [this](Window&) { return dialogResult_; };
    main_ = std::make_unique<MainWindow>(*view_, hooks);
    window_ = std::unique_ptr<Window>(
        system_.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, main_.get()));
    ASSERT_TRUE(window_);
    memory_ = system_.LastWindow();
  }
  void TearDown() override {
    view_.reset();
    window_.reset();
    SetSettingsStore(nullptr);
  }
  // The view under test: by default over fake sources that record what it asks.
  virtual std::unique_ptr<PlayerView> MakeView() {
    auto view = std::make_unique<PlayerView>(screen_);
    view->SetSourceFactory([this] {
      ++log_.made;
      auto source = std::make_unique<FakeSource>(log_);
      return std::unique_ptr<StreamSource>(std::move(source));
    });
    return view;
  }

  // Waits (delivering what the job sends) until the view's job is done.
  void WaitForJob() {
    ASSERT_TRUE(memory_->WaitDispatching([this] { return view_->IsRunning() == 0; }, 5000));
    memory_->Pump();
  }
  void Connect() {
    memory_->Click(kIdConnectButton);
    WaitForJob();
  }
  size_t Opened() {
    std::lock_guard<std::mutex> lock(log_.mutex);
    return log_.opened.size();
  }
  std::vector<std::pair<int, int>> Controls() {
    std::lock_guard<std::mutex> lock(log_.mutex);
    return log_.controls;
  }

  FixedScreenMetrics screen_{240, 320};
  FakeLog log_;
  int dialogResult_ = kIdCancel;
  MemoryWindowSystem system_;
  std::unique_ptr<PlayerView> view_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<Window> window_;
  MemoryWindow* memory_ = nullptr;
};

// Creation hides the time, size, title and status labels; its first paint
// shows size and status again for the player screen.
TEST_F(MainWindowTest, CreationBuildsControlsTimersAndLayout) {
  EXPECT_EQ(memory_->Timers(), (std::map<int, int>{{1, 1000}, {4, 5000}}));
  EXPECT_EQ(view_->LayoutMode(), 3);
  EXPECT_EQ(memory_->WindowRect(), (Rect{0, 0, 240, 320}));
  struct Expect {
    int id;
    std::u16string text;
    Rect rect;
    bool visible;
  };
  for (const Expect& e : {Expect{kIdTimeLabel, u"00:00:00", Rect{180, 0, 240, 15}, false},
                          Expect{kIdChannelLabel, u"Items:", Rect{1, 27, 41, 42}, true},
                          Expect{kIdSizeLabel, u"0kbps/0fps/0x0", Rect{4, 249, 132, 264}, true},
                          Expect{kIdTitleLabel, u"无文件", Rect{2, 0, 162, 15}, false},
                          Expect{kIdStatusLabel, u"Ready", Rect{130, 249, 240, 264}, true},
                          Expect{kIdConnectButton, u"Connect", Rect{120, 26, 185, 47}, true},
                          Expect{kIdSettingButton, u"Setting", Rect{188, 26, 236, 47}, true}}) {
    MemoryWindow::Control control = memory_->ControlState(e.id);
    EXPECT_EQ(control.text, e.text) << e.id;
    EXPECT_EQ(control.rect, e.rect) << e.id;
    EXPECT_EQ(control.visible, e.visible) << e.id;
  }
  MemoryWindow::Control box = memory_->ControlState(kIdChannelBox);
  ASSERT_EQ(box.items.size(), 27u) << "16 cameras, 3 walls, 7 device pages, the saved cameras";
  EXPECT_EQ(box.items[0], u"cam01");
  EXPECT_EQ(box.items[15], u"cam16");
  EXPECT_EQ(box.items[16], u"4 cameras");
  EXPECT_EQ(box.items[24], u"Recorder: cameras 8-16");
  EXPECT_EQ(box.selection, 0);
}

TEST_F(MainWindowTest, ConnectButtonOpensWhenIdleAndStopsOtherwise) {
  Connect();
  ASSERT_EQ(Opened(), 1u);
  EXPECT_EQ(log_.opened[0], kDefaultStreamAddress);
  struct Case {
    int32_t state;
    bool opens;
  };
  for (Case c :
       {Case{kStatePlaying, false}, Case{kStateConnecting, false}, Case{kStateLoginFailed, false},
        Case{kStateBadUser, false}, Case{kStateStopped, true}}) {
    view_->Source()->state = c.state;
    size_t opened = Opened();
    int stops = log_.stops;
    Connect();
    EXPECT_EQ(Opened(), opened + (c.opens ? 1 : 0)) << c.state;
    if (!c.opens) {
      EXPECT_GT(log_.stops, stops) << c.state;
    }
  }
}

TEST_F(MainWindowTest, ChoosingAnotherChannelReopensWithIt) {
  Connect();
  memory_->PickListItem(kIdChannelBox, 0);  // the same one: nothing
  WaitForJob();
  EXPECT_EQ(Opened(), 1u);
  memory_->PickListItem(kIdChannelBox, 5);
  WaitForJob();
  EXPECT_EQ(GetSelectedChannel(), 5);
  EXPECT_EQ(Opened(), 2u);
  EXPECT_GE(log_.stops, 1);
  EXPECT_EQ(GetSettingsKey(), kLoginSettingsKey);
}

TEST_F(MainWindowTest, LabelColoursFollowTheLayoutMode) {
  const Colour blue = MakeColour(0, 0, 255);
  for (int id : {kIdTimeLabel, kIdSizeLabel, kIdTitleLabel, kIdStatusLabel}) {
    MemoryWindow::Colours c = memory_->LabelColours(id);
    EXPECT_EQ(c.text, kWhite) << id;
    EXPECT_EQ(c.brush, kBlack) << id;
  }
  EXPECT_EQ(memory_->LabelColours(kIdChannelLabel).brush, kWhite);
  view_->SetLayoutMode(0);
  MemoryWindow::Colours status = memory_->LabelColours(kIdStatusLabel);
  EXPECT_EQ(status.text, blue);
  EXPECT_EQ(status.back, kWhite);
  EXPECT_EQ(status.brush, kWhite);
  EXPECT_EQ(memory_->LabelColours(kIdSizeLabel).brush, kBlack);
}

TEST_F(MainWindowTest, QuitZoneAsksAndEndsOnlyOnYes) {
  memory_->PenDown(237, 27);  // just outside
  memory_->PenUp(237, 27);
  EXPECT_TRUE(memory_->Boxes().empty());
  memory_->PenDown(212, 2);
  memory_->PenUp(212, 2);
  ASSERT_EQ(memory_->Boxes().size(), 1u);
  EXPECT_EQ(memory_->Boxes()[0].text, u"Do you quit the application?");
  EXPECT_EQ(memory_->Boxes()[0].caption, u"Warring");
  EXPECT_FALSE(memory_->QuitPosted());
  memory_->QueueMessageBoxAnswer(kIdYes);
  memory_->PenDown(220, 10);
  EXPECT_TRUE(memory_->QuitPosted());
  EXPECT_EQ(memory_->ExitCode(), 0);
}

TEST_F(MainWindowTest, HeldControlButtonSendsItsCodeThenStop) {
  const SkinButton& left = view_->Skin().Button(PlayerButtonId::kControlLeft);
  ASSERT_GT(left.width, 0) << "default skin not loaded";
  int x = left.left + left.width / 2, y = left.top + left.height / 2;
  // Not playing: drawn pushed and normal, nothing sent.
  memory_->PenDown(x, y);
  EXPECT_EQ(view_->Skin().Button(PlayerButtonId::kControlLeft).isPushed, 1);
  memory_->PenUp(x, y);
  EXPECT_EQ(view_->Skin().Button(PlayerButtonId::kControlLeft).isPushed, 0);
  EXPECT_TRUE(Controls().empty());
  Connect();
  memory_->PenDown(x, y);
  memory_->PenUp(x, y);
  EXPECT_EQ(Controls(), (std::vector<std::pair<int, int>>{{1002, 11}, {1002, 0}}));
  EXPECT_EQ(GetPlayerContext().fullScreen.load(), 0) << "a control tap never toggles full screen";
}

TEST_F(MainWindowTest, PressOneButtonLiftOverAnotherStopsBoth) {
  Connect();
  const SkinButton& left = view_->Skin().Button(PlayerButtonId::kControlLeft);
  const SkinButton& right = view_->Skin().Button(PlayerButtonId::kControlRight);
  memory_->PenDown(left.left + 2, left.top + 2);
  memory_->PenUp(right.left + 2, right.top + 2);
  EXPECT_EQ(Controls(), (std::vector<std::pair<int, int>>{{1002, 11}, {1002, 0}, {1002, 0}}));
}

TEST_F(MainWindowTest, VideoTapTogglesFullScreenOnlyWhilePlaying) {
  memory_->PenDown(120, 150);
  memory_->PenUp(120, 150);
  EXPECT_EQ(GetPlayerContext().fullScreen.load(), 0);
  Connect();
  memory_->PenDown(120, 150);
  memory_->PenUp(120, 150);
  EXPECT_EQ(GetPlayerContext().fullScreen.load(), 1);
  EXPECT_FALSE(memory_->IsControlVisible(kIdConnectButton));
  EXPECT_FALSE(memory_->IsControlVisible(kIdChannelBox));
  // The hidden status line follows the stream; the other labels keep their texts.
  const std::u16string size = memory_->ControlText(kIdSizeLabel);
  log_.status = "Stopping";
  view_->Refresh();
  EXPECT_EQ(memory_->ControlText(kIdStatusLabel), u"Stopping");
  EXPECT_EQ(memory_->ControlText(kIdSizeLabel), size);
  memory_->PenDown(5, 300);  // anywhere
  memory_->PenUp(5, 300);
  EXPECT_EQ(GetPlayerContext().fullScreen.load(), 0);
  EXPECT_TRUE(memory_->IsControlVisible(kIdConnectButton));
  EXPECT_FALSE(memory_->IsControlVisible(kIdTimeLabel));
}

// Held keys send PTZ codes as held skin buttons do (auto-repeat never
// reaches the handler); the wheel zooms and stops 300 ms after its last step.
TEST_F(MainWindowTest, KeysAndWheelSteerTheCameraAndChooseWhatIsShown) {
  using Codes = std::vector<std::pair<int, int>>;
  auto key = [this](uint32_t message, int vk) { window_->SendMessage(message, vk, 0); };
  key(kWmKeyDown, kVkLeft);
  key(kWmKeyUp, kVkLeft);
  EXPECT_TRUE(Controls().empty()) << "nothing to steer before a stream plays";
  Connect();
  key(kWmKeyDown, kVkLeft);
  key(kWmKeyDown, kVkLeft);  // a second press of the held key sends nothing
  key(kWmKeyUp, kVkUp);      // another key's release does not stop it
  key(kWmKeyUp, kVkLeft);
  key(kWmKeyDown, kVkAdd);
  key(kWmKeyUp, kVkAdd);
  EXPECT_EQ(Controls(), (Codes{{1002, 11}, {1002, 0}, {1002, 6}, {1002, 0}}));
  log_.controls.clear();
  window_->SendMessage(kWmMouseWheel, static_cast<WParam>(-1), MakePointLParam(120, 300));
  EXPECT_TRUE(Controls().empty()) << "the wheel zooms only over the video";
  window_->SendMessage(kWmMouseWheel, static_cast<WParam>(-1), MakePointLParam(120, 150));
  window_->SendMessage(kWmMouseWheel, static_cast<WParam>(-2), MakePointLParam(120, 150));
  EXPECT_EQ(Controls(), (Codes{{1002, 5}})) << "one code while the wheel turns";
  ASSERT_EQ(memory_->Timers().count(5), 1u);
  memory_->FireTimer(5);
  EXPECT_EQ(Controls(), (Codes{{1002, 5}, {1002, 0}}));
  EXPECT_EQ(memory_->Timers().count(5), 0u);

  key(kWmKeyDown, 'F');
  EXPECT_EQ(GetPlayerContext().fullScreen.load(), 1);
  key(kWmKeyDown, '3');
  EXPECT_EQ(GetSelectedChannel(), 0) << "channels are not chosen in full screen";
  key(kWmKeyDown, kVkF11);
  EXPECT_EQ(GetPlayerContext().fullScreen.load(), 0);
  key(kWmKeyDown, '3');
  WaitForJob();
  EXPECT_EQ(GetSelectedChannel(), 2);
  EXPECT_EQ(memory_->ListSelection(kIdChannelBox), 2);
  key(kWmKeyDown, '0');
  WaitForJob();
  EXPECT_EQ(GetSelectedChannel(), 9);
}

// The skin's key back to the wall shows only in a live view opened from a
// wall's tile (with its label), a tap on it shows that wall again and takes
// the key away; full screen hides it.
TEST_F(MainWindowTest, WallKeyShowsOnlyAfterATileWasOpenedAndLeadsBack) {
  ServerRecord refusing;  // the tiles' connections fail at once
  refusing.server = u"127.0.0.1";
  refusing.port = u"1";
  SetCurrentLoginSettings(refusing);
  const SkinButton key = view_->Skin().WallButton();
  ASSERT_TRUE(view_->Skin().HasWallButton()) << "default skin has no wall key";
  const int x = key.left + key.width / 2, y = key.top + key.height / 2;
  auto pixel = [this](int px, int py) { return memory_->Backing().Copy().At(px, py); };
  const uint16_t keyLook = view_->Skin().Buttons().At(key.left + 7, y);
  const uint16_t emptyLook = view_->Skin().Background().At(key.left + 7, y);
  ASSERT_NE(keyLook, emptyLook);

  auto tapKey = [&] {
    memory_->PenDown(x, y);
    memory_->PenUp(x, y);
  };
  Connect();  // a live view not opened from a wall
  EXPECT_FALSE(view_->WallKeyShown());
  view_->StopStream();
  WaitForJob();

  ASSERT_TRUE(view_->ShowWall(4, 2));
  EXPECT_FALSE(view_->WallKeyShown());
  memory_->ClearCalls();
  ASSERT_TRUE(view_->OpenTile(1));
  WaitForJob();
  EXPECT_TRUE(view_->WallKeyShown());
  const std::vector<std::string> calls = memory_->Calls();
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& line) {
    return line.rfind("DrawText ", 0) == 0 && line.size() > 5 &&
           line.compare(line.size() - 5, 5, " Wall") == 0;
  })) << "the key's label";
  EXPECT_EQ(pixel(key.left + 7, y), keyLook);

  view_->ToggleFullScreen();
  EXPECT_FALSE(view_->WallKeyShown());
  view_->ToggleFullScreen();
  EXPECT_TRUE(view_->WallKeyShown());

  tapKey();
  EXPECT_TRUE(view_->WallShown());
  EXPECT_EQ(view_->BackWallLayout(), 4);
  EXPECT_FALSE(view_->WallKeyShown());
  EXPECT_EQ(pixel(key.left + 7, y), emptyLook);
  tapKey();  // nothing there now
  EXPECT_TRUE(view_->WallShown());
  view_->CloseWall();
  SetCurrentLoginSettings(ServerRecord{});
}

// The skinned window's channel box names the wall shown however it came (a
// pick as the script's `channel N` makes, the script's wall action, the
// skin's key back from a tile) and the camera again once a stream takes the
// wall's place; a wall that cannot be shown leaves it naming what is shown.
TEST_F(MainWindowTest, SkinnedChannelBoxNamesTheWallShown) {
  ServerRecord refusing;  // the tiles' connections fail at once
  refusing.server = u"127.0.0.1";
  refusing.port = u"1";
  SetCurrentLoginSettings(refusing);
  memory_->PickListItem(kIdChannelBox, 17);
  ASSERT_TRUE(view_->WallShown());
  EXPECT_EQ(memory_->ListSelection(kIdChannelBox), 17) << "9 cameras";
  memory_->SendMessage(kMsgShowWall, 4, 2);
  EXPECT_EQ(memory_->ListSelection(kIdChannelBox), 16) << "4 cameras";
  ASSERT_TRUE(view_->OpenTile(1));
  WaitForJob();
  EXPECT_EQ(memory_->ListSelection(kIdChannelBox), 5) << "cam06";
  const SkinButton key = view_->Skin().WallButton();
  memory_->PenDown(key.left + key.width / 2, key.top + key.height / 2);
  memory_->PenUp(key.left + key.width / 2, key.top + key.height / 2);
  ASSERT_TRUE(view_->WallShown());
  EXPECT_EQ(memory_->ListSelection(kIdChannelBox), 16) << "back on the wall";
  Connect();
  EXPECT_FALSE(view_->WallShown());
  EXPECT_EQ(memory_->ListSelection(kIdChannelBox), 5) << "the camera again";

  ServerRecord rtsp;  // names one camera: no device wall
  rtsp.kind = kLoginKindRtsp;
  rtsp.address = u"rtsp://127.0.0.1:1/x";
  SetCurrentLoginSettings(rtsp);
  memory_->PickListItem(kIdChannelBox, 16);
  EXPECT_FALSE(view_->WallShown());
  EXPECT_EQ(memory_->ListSelection(kIdChannelBox), 5);
  view_->CloseWall();
  SetCurrentLoginSettings(ServerRecord{});
}

// A desktop window's video area in device pixels, keeping what was drawn.
class FakeVideoArea : public VideoAreaSurface {
 public:
  FakeVideoArea(int width, int height) { Resize(width, height); }
  void Resize(int width, int height) {
    width_ = width;
    height_ = height;
    drawn_.clear();
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void DrawPixels(int x, int y, int w, int h, const uint16_t*, int) override {
    drawn_.push_back(Rect{x, y, x + w, y + h});
  }
  void FillRect(const Rect& rect, uint16_t) override { drawn_.push_back(rect); }
  // The area sits under a 40-pixel tool bar at a device pixel ratio of 2.
  Rect ToWindow(const Rect& r) const override {
    return Rect{r.left / 2, 40 + r.top / 2, r.right / 2, 40 + r.bottom / 2};
  }
  const std::vector<Rect>& Drawn() const { return drawn_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rect> drawn_;
};

// In the desktop layout the wall's tiles are built at their size in the
// video area's device pixels; a tap (handed on in the skin's video-area
// coordinates) opens the tile under it; when the area changes size the wall
// follows it once the size has settled, and not before.
TEST_F(MainWindowTest, DesktopWallFillsTheVideoAreaAndFollowsItsSize) {
  ServerRecord refusing;  // the tiles' connections fail at once
  refusing.server = u"127.0.0.1";
  refusing.port = u"1";
  SetCurrentLoginSettings(refusing);
  FakeVideoArea area(1600, 900);
  view_->SetDesktopVideo(&area, 2);

  ASSERT_TRUE(view_->ShowWall(4, 1));
  for (const Rect& tile : {Rect{0, 0, 800, 450}, Rect{800, 0, 1600, 450},
                           Rect{0, 450, 800, 900}, Rect{800, 450, 1600, 900}}) {
    EXPECT_NE(std::find(area.Drawn().begin(), area.Drawn().end(), tile), area.Drawn().end())
        << "tile " << tile.left << "," << tile.top << " drawn whole at device pixels";
  }
  EXPECT_FALSE(memory_->Called("DrawText")) << "tile texts go on the tiles' pixels";

  // The bottom-right quarter of the skin's 240 x 192 video area at y 56.
  memory_->PenDown(180, 56 + 150);
  memory_->PenUp(180, 56 + 150);
  EXPECT_FALSE(view_->WallShown());
  EXPECT_EQ(GetSelectedChannel(), 3);
  WaitForJob();
  ASSERT_TRUE(view_->BackToWall());

  area.Resize(1000, 500);
  LParam result = 0;
  main_->ProcessWindowMessage(kWmSize, kSizeRestored, MakePointLParam(500, 250), result);
  EXPECT_TRUE(area.Drawn().empty()) << "the wall waits for the size to settle";
  ASSERT_EQ(memory_->Timers().count(kWallResizeTimer), 1u);
  memory_->FireTimer(kWallResizeTimer);
  EXPECT_EQ(memory_->Timers().count(kWallResizeTimer), 0u);
  EXPECT_NE(std::find(area.Drawn().begin(), area.Drawn().end(), Rect{500, 250, 1000, 500}),
            area.Drawn().end());
  view_->CloseWall();
  SetCurrentLoginSettings(ServerRecord{});
}

// Leaving a wall for one camera (a camera picked in the channel box, or a
// tile opened) returns to the window at once even while the old stream's stop
// hangs: the stop runs off the window thread, and the camera opens after it.
TEST_F(MainWindowTest, LeavingAWallNeverWaitsForTheOldStreamsStop) {
  ServerRecord refusing;  // the tiles' connections fail at once
  refusing.server = u"127.0.0.1";
  refusing.port = u"1";
  SetCurrentLoginSettings(refusing);
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"channel box", [this] { memory_->PickListItem(kIdChannelBox, 5); }},
      {"tile", [this] { view_->OpenTile(2); }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    log_.stopsBlock.store(false);
    log_.stopsMayEnd = false;
    memory_->PickListItem(kIdChannelBox, 0);
    Connect();
    ASSERT_TRUE(view_->ShowWall(4, 1));
    const size_t opened = Opened();
    log_.stopsBlock.store(true);
    // Should the window wait for the stop, a watchdog ends it after 5 s.
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 500 && !returned.load(); ++i) SleepMs(10);
      log_.LetStopsEnd();
    });
    leave();
    returned.store(true);
    {
      std::lock_guard<std::mutex> lock(log_.gateMutex);
      EXPECT_FALSE(log_.stopsMayEnd) << "the window waited for the stop";
    }
    EXPECT_FALSE(view_->WallShown());
    watchdog.join();
    WaitForJob();
    EXPECT_EQ(Opened(), opened + 1) << "the camera opens once the stop ended";
  }
  view_->CloseWall();
  SetCurrentLoginSettings(ServerRecord{});
}

// Taps in the control strip (y 260 to 319) that miss every button change
// nothing, even while playing; one pixel above it is the video.
TEST_F(MainWindowTest, ControlStripTapOnNoButtonChangesNothing) {
  auto onAButton = [this](int x, int y) {
    for (int id = static_cast<int>(PlayerButtonId::kControlAdd);
         id <= static_cast<int>(PlayerButtonId::kControlPhoto); ++id) {
      const PlayerSkin& skin = view_->Skin();
      if (skin.HitTest(x, y, skin.Button(static_cast<PlayerButtonId>(id)))) return true;
    }
    return false;
  };
  int x = 0;
  while (x < 240 && (onAButton(x, 259) || onAButton(x, 260) || onAButton(x, 319))) ++x;
  ASSERT_LT(x, 240) << "the skin covers the whole strip";
  Connect();
  for (int y : {260, 319}) {
    memory_->PenDown(x, y);
    memory_->PenUp(x, y);
    EXPECT_EQ(GetPlayerContext().fullScreen.load(), 0) << y;
  }
  EXPECT_TRUE(Controls().empty());
  memory_->PenDown(x, 259);
  memory_->PenUp(x, 259);
  EXPECT_EQ(GetPlayerContext().fullScreen.load(), 1);
}

// The refresh reads the source's status, also in full screen, where the
// hidden status line and the status events still follow it, and the connect
// button follows the source's state, back to "Connect" once the stream is
// lost.
TEST_F(MainWindowTest, RefreshReadsTheSourceAlsoInFullScreenAndFollowsItsState) {
  RecordingObserver observer;
  view_->SetObserver(&observer);
  Connect();
  view_->Refresh();
  EXPECT_EQ(memory_->ControlText(kIdConnectButton), u"Disconnect");
  int polls = log_.polls.load();
  view_->Source()->state.store(kStateConnectionLost);
  {
    std::lock_guard<std::mutex> lock(log_.mutex);
    log_.status = "Connecting...";
  }
  view_->Refresh();
  EXPECT_EQ(log_.polls.load(), polls + 1);
  EXPECT_EQ(memory_->ControlText(kIdStatusLabel), u"Connecting...");
  EXPECT_EQ(memory_->ControlText(kIdConnectButton), u"Connect");

  view_->Source()->state.store(kStatePlaying);
  memory_->PenDown(120, 150);
  memory_->PenUp(120, 150);
  ASSERT_EQ(GetPlayerContext().fullScreen.load(), 1);
  {
    std::lock_guard<std::mutex> lock(log_.mutex);
    log_.status = "Fail connect";
  }
  view_->Refresh();
  EXPECT_EQ(memory_->ControlText(kIdStatusLabel), u"Fail connect");
  ASSERT_FALSE(observer.statuses.empty());
  EXPECT_EQ(observer.statuses.back(), u"Fail connect");
  view_->SetObserver(nullptr);
}

TEST_F(MainWindowTest, RefreshShowsStatusAndConnectText) {
  view_->Refresh();
  EXPECT_EQ(memory_->ControlText(kIdConnectButton), u"Connect");
  Connect();
  view_->Refresh();
  EXPECT_EQ(memory_->ControlText(kIdStatusLabel), u"Playing");
  EXPECT_EQ(memory_->ControlText(kIdConnectButton), u"Disconnect");
  EXPECT_EQ(memory_->ControlText(kIdTimeLabel), u"00:00:00");
  EXPECT_EQ(memory_->ControlText(kIdSizeLabel), u"size:0x0");
}

TEST_F(MainWindowTest, FirstRefreshRunsTheAutoConnectCheckOnce) {
  int checks = 0;
  view_->SetAutoConnectCheck([&] { ++checks; });
  SetFirstRefreshPending(true);
  view_->Refresh();
  view_->Refresh();
  EXPECT_EQ(checks, 1);
}

// The desktop layout's play time counts from the stream's first picture
// (live streams have no position of their own), from 0 for each new stream.
TEST_F(MainWindowTest, PlaySecondsCountFromTheFirstPictureOfEachStream) {
  CVideoDecoder decoder;
  SystemPacket stream;
  const DecodedFrame frame{decoder, 40, nullptr, 0, 40, stream, 352, 288};
  Connect();
  EXPECT_EQ(view_->PlaySeconds(MonotonicMs() + 5000), 0) << "no picture yet";
  view_->Presenter().OnFrame(frame);
  const int64_t now = MonotonicMs();
  view_->Presenter().OnFrame(frame);  // later pictures do not restart it
  EXPECT_EQ(view_->PlaySeconds(now + 5000), 5);
  view_->StopStream();
  EXPECT_EQ(view_->PlaySeconds(now + 5000), 0) << "stopped";
  Connect();
  EXPECT_EQ(view_->PlaySeconds(now + 5000), 0) << "a new stream starts again";
}

TEST_F(MainWindowTest, FormatPlayTime) {
  struct Case {
    int seconds;
    std::u16string text;
  };
  for (const Case& c :
       {Case{0, u"00:00:00"}, Case{59, u"00:00:59"}, Case{60, u"00:01:00"}, Case{3599, u"00:59:59"},
        Case{3725, u"01:02:05"}, Case{360000, u"100:00:00"}}) {
    EXPECT_EQ(PlayerView::FormatPlayTime(c.seconds), c.text) << c.seconds;
  }
}

// Box texts posted from another thread are shown on the window's thread in
// order (a warning cut to 99 characters); a bare message shows nothing.
TEST_F(MainWindowTest, PostedBoxTextsAreShownInOrderAndCut) {
  using Kind = MainWindow::BoxKind;
  std::thread poster([this] {
    EXPECT_TRUE(main_->PostBox(Kind::kWarning, std::u16string(150, u'x')));
    EXPECT_TRUE(main_->PostBox(Kind::kQuestion, u"sure?"));
    EXPECT_TRUE(main_->PostBox(Kind::kWarning, u"second"));
  });
  poster.join();
  memory_->PostMessage(kMsgWarningText, 0, 0);
  memory_->Pump();
  auto boxes = memory_->Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, std::u16string(99, u'x'));
  EXPECT_EQ(boxes[0].caption, u"Warning");
  EXPECT_EQ(boxes[1].text, u"sure?");
  EXPECT_EQ(boxes[1].caption, u"prompt");
  EXPECT_EQ(boxes[1].style & 0xF, kMbYesNo);
  EXPECT_EQ(boxes[2].text, u"second");
}

TEST_F(MainWindowTest, MinimisingShowsTheWindowAgainAndExits) {
  Connect();
  memory_->SendMessage(kWmSize, kSizeMinimized, 0);
  EXPECT_TRUE(memory_->IsVisible());
  EXPECT_TRUE(memory_->QuitPosted());
  EXPECT_GE(log_.stops, 1);
}

// An idle window keeps painting its top strip again and again (and only it):
// whatever covered the strip is gone after the next turn of the loop, the
// rest of the window stays as it was.
TEST_F(MainWindowTest, IdleWindowKeepsRepaintingItsTopStrip) {
  memory_->Pump();
  auto pixel = [this](int x, int y) { return memory_->Backing().Copy().At(x, y); };
  for (int turn = 0; turn < 2; ++turn) {
    const uint16_t strip = pixel(100, 19), below = pixel(100, 20);
    memory_->Backing().FillRect(Rect{0, 0, 240, 21}, static_cast<uint16_t>(strip ^ 0xFFFF));
    ASSERT_TRUE(memory_->PaintPending()) << turn;
    memory_->Pump();
    EXPECT_EQ(pixel(100, 19), strip) << turn;
    EXPECT_EQ(pixel(100, 20), static_cast<uint16_t>(strip ^ 0xFFFF)) << turn;
    memory_->Backing().FillRect(Rect{0, 20, 240, 21}, below);
  }
}

TEST_F(MainWindowTest, SettingsCommandOpensOnlyAfterOk) {
  memory_->Click(kIdSettingButton);
  WaitForJob();
  EXPECT_EQ(Opened(), 0u);
  dialogResult_ = kIdOk;
  memory_->SendMessage(kWmCommand, MakeWParam(40013, 0), 0);
  WaitForJob();
  EXPECT_EQ(Opened(), 1u);
}

// The stream plays on behind the Setting dialog, and a cancelled one leaves
// it alone: no stop, no new source.
TEST_F(MainWindowTest, SettingButtonLeavesThePlayingStreamAlone) {
  Connect();
  memory_->Click(kIdSettingButton);
  WaitForJob();
  EXPECT_EQ(log_.stops.load(), 0);
  EXPECT_EQ(log_.made.load(), 1);
  EXPECT_EQ(view_->State(), kStatePlaying);
}

TEST_F(MainWindowTest, UnknownCommandsGoToTheDefaultProcedure) {
  LParam result = 0;
  EXPECT_FALSE(main_->ProcessWindowMessage(kWmCommand, MakeWParam(12345, 0), 0, result));
  EXPECT_TRUE(main_->ProcessWindowMessage(kWmCommand, MakeWParam(40028, 0), 0, result));
}


// A main window in the desktop layout (960 x 600) beside the fixture's
// skinned one, its sources made by `log`'s fake when given.
struct DesktopRig {
  DesktopRig(ScreenMetrics& screen, FakeLog* log) {
    view = std::make_unique<PlayerView>(screen);
    if (log) view->SetSourceFactory([log] { return std::make_shared<FakeSource>(*log); });
    MainWindow::Hooks hooks;
    hooks.loadLastLogin = [] {};
    hooks.chooseLanguage = [] { SetEnglishTexts(); };
    main = std::make_unique<MainWindow>(*view, hooks);
    main->SetDesktopLayout(true);
    window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 960, 600}, main.get());
    memory = system.LastWindow();
  }
  ~DesktopRig() {
    view.reset();
    window.reset();
  }
  // Waits (delivering what the job sends) until the view's job is done.
  bool WaitForJob() {
    const bool done = memory->WaitDispatching([this] { return view->IsRunning() == 0; }, 5000);
    memory->Pump();
    return done;
  }

  MemoryWindowSystem system;
  std::unique_ptr<MainWindow> main;
  std::unique_ptr<PlayerView> view;
  std::unique_ptr<Window> window;
  MemoryWindow* memory = nullptr;
};

// The desktop layout's own buttons and the channel box's walls follow a
// language chosen in the settings, as the connect and setting buttons do, at
// the next status refresh; its
// status bar shows no picture size or bit rate before there is a picture.
TEST_F(MainWindowTest, DesktopBarTexts) {
  DesktopRig rig(screen_, nullptr);
  ASSERT_TRUE(rig.window);
  PlayerView* view = rig.view.get();
  MemoryWindow* memory = rig.memory;
  EXPECT_EQ(memory->ControlText(kIdSnapshotButton), u"Snapshot");
  SetChineseTexts();
  view->Refresh();
  memory->Pump();
  EXPECT_EQ(memory->ControlText(kIdSettingButton), u"设置");
  EXPECT_EQ(memory->ControlText(kIdHistoryButton), u"历史记录");
  EXPECT_EQ(memory->ControlText(kIdSnapshotButton), u"抓拍");
  EXPECT_EQ(memory->ControlText(kIdFullScreenButton), u"全屏");
  EXPECT_EQ(memory->ControlState(kIdSnapshotButton).tip, u"抓拍当前画面 (S)");
  EXPECT_EQ(memory->ControlState(kIdChannelBox).items[16], u"4 画面");
  EXPECT_EQ(memory->ControlState(kIdChannelBox).items[26], u"已存摄像机");
  SetEnglishTexts();
  view->Refresh();
  memory->Pump();
  EXPECT_EQ(memory->ControlText(kIdFullScreenButton), u"Full screen");
  EXPECT_EQ(memory->ControlState(kIdChannelBox).items[16], u"4 cameras");
  EXPECT_EQ(memory->ControlState(kIdSnapshotButton).tip, u"Snapshot of the picture (S)");
  EXPECT_EQ(memory->ControlState(kIdPtzOverlayFirst + 2).tip, u"Pan left (left arrow)");
  EXPECT_EQ(memory->ControlText(kIdSizeLabel), u"");
  EXPECT_EQ(memory->ControlText(kIdRateLabel), u"");
}

// The desktop layout's controls follow what is shown: snapshot and full
// screen are greyed and the PTZ buttons over the video stay away unless one
// camera plays; a wall, however it came, is named in the channel box and its
// status line says how many of its tiles play, in the current language.
TEST_F(MainWindowTest, DesktopControlsFollowTheLiveViewAndTheWall) {
  DesktopRig rig(screen_, &log_);
  ASSERT_TRUE(rig.window);
  PlayerView* view = rig.view.get();
  MemoryWindow* memory = rig.memory;
  auto expectLive = [&](bool live, const char* when) {
    EXPECT_EQ(memory->IsControlEnabled(kIdSnapshotButton), live) << when;
    EXPECT_EQ(memory->IsControlEnabled(kIdFullScreenButton), live) << when;
    for (size_t i = 0; i < kPtzButtons.size(); ++i) {
      EXPECT_EQ(memory->IsControlVisible(kIdPtzOverlayFirst + static_cast<int>(i)), live) << when;
    }
  };
  expectLive(false, "nothing connected");

  log_.nextState = kStateConnecting;
  memory->Click(kIdConnectButton);
  ASSERT_TRUE(memory->WaitDispatching([&] { return view->IsRunning() == 0; }, 5000));
  view->Refresh();
  memory->Pump();
  expectLive(false, "connecting");
  EXPECT_EQ(memory->ControlText(kIdConnectButton), u"Disconnect") << "a click stops it";
  view->Source()->state = kStatePlaying;
  view->Refresh();
  memory->Pump();
  expectLive(true, "one camera plays");
  view->Presenter().OnPictureGeometry(352, 288);
  view->Refresh();
  EXPECT_EQ(memory->ControlText(kIdSizeLabel), u"352x288");
  EXPECT_EQ(memory->ControlText(kIdRateLabel), u"") << "no rate reported";
  log_.bitRate = 512;
  view->Refresh();
  EXPECT_EQ(memory->ControlText(kIdRateLabel), u"512 kbit/s");
  view->StopStream();
  view->Refresh();
  memory->Pump();
  expectLive(false, "stopped");
  EXPECT_EQ(memory->ControlText(kIdConnectButton), u"Connect");
  EXPECT_EQ(memory->ControlText(kIdSizeLabel), u"") << "no size for a stopped stream";
  EXPECT_EQ(memory->ControlText(kIdRateLabel), u"");

  memory->SendMessage(kWmKeyDown, kVkBack, 0);
  EXPECT_FALSE(view->WallShown()) << "no wall to go back to";

  ServerRecord refusing;  // the tiles' connections fail at once
  refusing.server = u"127.0.0.1";
  refusing.port = u"1";
  SetCurrentLoginSettings(refusing);
  memory->SendMessage(kMsgShowWall, 4, 2);
  ASSERT_TRUE(view->WallShown());
  expectLive(false, "a wall");
  view->Refresh();
  EXPECT_EQ(memory->ListSelection(kIdChannelBox), 16) << "4 cameras";
  EXPECT_EQ(memory->ControlText(kIdStatusLabel), u"4 cameras, page 2/4: 0/4 playing");
  EXPECT_EQ(memory->ControlText(kIdTimeLabel), u"") << "no play time on a wall";
  // The arrow keys turn a wall's page (wrapping) instead of steering.
  memory->SendMessage(kWmKeyDown, kVkRight, 0);
  memory->SendMessage(kWmKeyUp, kVkRight, 0);
  EXPECT_EQ(memory->ControlText(kIdStatusLabel), u"4 cameras, page 3/4: 0/4 playing");
  for (int i = 0; i < 3; ++i) memory->SendMessage(kWmKeyDown, kVkLeft, 0);
  EXPECT_EQ(memory->ControlText(kIdStatusLabel), u"4 cameras, page 4/4: 0/4 playing");
  // Backspace goes from a tile back to its wall, and nowhere from elsewhere.
  ASSERT_TRUE(view->OpenTile(1));
  ASSERT_TRUE(memory->WaitDispatching([&] { return view->IsRunning() == 0; }, 5000));
  EXPECT_EQ(memory->ListSelection(kIdChannelBox), 13) << "cam14";
  memory->SendMessage(kWmKeyDown, kVkBack, 0);
  ASSERT_TRUE(view->WallShown());
  EXPECT_EQ(memory->ListSelection(kIdChannelBox), 16);
  EXPECT_EQ(memory->ControlText(kIdStatusLabel), u"4 cameras, page 4/4: 0/4 playing");
  // Connect leaves the wall for the chosen camera, which the box names again.
  memory->Click(kIdConnectButton);
  ASSERT_TRUE(memory->WaitDispatching([&] { return view->IsRunning() == 0; }, 5000));
  memory->Pump();
  EXPECT_FALSE(view->WallShown());
  EXPECT_EQ(memory->ListSelection(kIdChannelBox), 13);
  memory->SendMessage(kMsgShowWall, 4, 4);
  SetChineseTexts();
  view->Refresh();
  memory->Pump();
  EXPECT_EQ(memory->ControlText(kIdStatusLabel), u"4 画面 第 4/4 页: 0/4 路播放中");
  SetEnglishTexts();
  view->CloseWall();
  SetCurrentLoginSettings(ServerRecord{});
}

// Until a picture plays, the desktop video area names the chosen login and
// camera and says what to press (or that a login is needed), in the current
// language, written again only when that changes; Enter connects as Connect
// does; the hint goes while pictures play and comes back on a stop.
TEST_F(MainWindowTest, DesktopVideoAreaHintsWhatToDoUntilPicturesPlay) {
  DesktopRig rig(screen_, &log_);
  ASSERT_TRUE(rig.window);
  PlayerView& view = *rig.view;
  FakeVideoArea area(1280, 720);
  view.SetDesktopVideo(&area, 1);
  using Hint = PlayerView::IdleHint;
  auto hintsDrawn = [&](const Rect& whole) {
    return std::count(area.Drawn().begin(), area.Drawn().end(), whole);
  };
  const Rect whole{0, 0, 1280, 720};

  SetCurrentLoginSettings(ServerRecord{});
  EXPECT_EQ(view.CurrentIdleHint(),
            (Hint{u"No camera set up yet", u"Click Setting to add a camera's login"}));
  view.Paint();
  EXPECT_EQ(hintsDrawn(whole), 1);
  ServerRecord device;
  device.server = u"10.0.0.7";
  device.port = u"5000";
  ServerRecord rtsp;
  rtsp.kind = kLoginKindRtsp;
  rtsp.address = u"rtsp://user:secret@cam.example:8554/live";
  ServerRecord noted = device;
  noted.note = u"Gate";
  struct Case {
    ServerRecord login;
    std::u16string title;
  };
  SetSelectedChannel(2);
  for (const Case& c : {Case{device, u"10.0.0.7, cam03"}, Case{rtsp, u"cam.example"},
                        Case{noted, u"Gate, cam03"}}) {
    SetCurrentLoginSettings(c.login);
    EXPECT_EQ(view.CurrentIdleHint(), (Hint{c.title, u"Press Connect or Enter to watch"}));
  }
  SetChineseTexts();
  EXPECT_EQ(view.CurrentIdleHint().action, u"按“连接”或回车键观看");
  SetEnglishTexts();
  SetCurrentLoginSettings(device);
  view.Refresh();
  EXPECT_EQ(hintsDrawn(whole), 2) << "the login changed";
  view.Refresh();
  EXPECT_EQ(hintsDrawn(whole), 2) << "nothing changed";

  log_.nextState = kStateConnecting;
  rig.memory->SendMessage(kWmKeyDown, kVkReturn, 0);
  ASSERT_TRUE(rig.WaitForJob());
  EXPECT_EQ(Opened(), 1u);
  EXPECT_EQ(view.CurrentIdleHint().action, u"Connecting\u2026");
  EXPECT_EQ(hintsDrawn(whole), 3);
  rig.memory->SendMessage(kWmKeyDown, kVkReturn, 0);
  EXPECT_EQ(log_.stops.load(), 0) << "Enter never disconnects";

  // Pictures play: no hint over them.
  CVideoDecoder decoder;
  SystemPacket stream;
  view.Source()->state = kStatePlaying;
  view.Presenter().OnFrame(DecodedFrame{decoder, 40, nullptr, 0, 40, stream, 352, 288});
  const size_t drawn = area.Drawn().size();
  view.Refresh();
  view.Paint();
  EXPECT_EQ(area.Drawn().size(), drawn);

  view.StopStream();
  EXPECT_EQ(hintsDrawn(whole), 4) << "back after a stop";
  area.Resize(800, 450);
  LParam result = 0;
  rig.main->ProcessWindowMessage(kWmSize, kSizeRestored, MakePointLParam(400, 225), result);
  EXPECT_EQ(hintsDrawn(Rect{0, 0, 800, 450}), 1) << "written again at the new size";
  SetCurrentLoginSettings(ServerRecord{});
  SetSelectedChannel(0);
}

// The desktop's bars follow a stream starting and stopping when it happens,
// not at the next once-a-second poll (no Refresh here): the first picture
// (a message posted by the play thread) makes the camera's controls live,
// a stop or a lost stream takes them away at the window's next paint.
TEST_F(MainWindowTest, DesktopBarsFollowAStreamStartingAndStoppingAtOnce) {
  DesktopRig rig(screen_, &log_);
  ASSERT_TRUE(rig.window);
  PlayerView& view = *rig.view;
  MemoryWindow& memory = *rig.memory;
  auto live = [&] {
    return memory.IsControlEnabled(kIdSnapshotButton) &&
           memory.IsControlEnabled(kIdFullScreenButton) &&
           memory.IsControlVisible(kIdPtzOverlayFirst);
  };
  log_.nextState = kStateConnecting;
  memory.Click(kIdConnectButton);
  ASSERT_TRUE(rig.WaitForJob());
  EXPECT_EQ(memory.ControlText(kIdConnectButton), u"Disconnect");
  EXPECT_FALSE(live());

  CVideoDecoder decoder;
  SystemPacket stream;
  view.Source()->state = kStatePlaying;
  view.Presenter().OnPictureGeometry(352, 288);
  view.Presenter().OnFrame(DecodedFrame{decoder, 40, nullptr, 0, 40, stream, 352, 288});
  memory.Pump();
  EXPECT_TRUE(live()) << "at the first picture";
  EXPECT_EQ(memory.ControlText(kIdSizeLabel), u"352x288");
  EXPECT_EQ(memory.ControlText(kIdStatusLabel), u"Playing");
  EXPECT_EQ(memory.ControlText(kIdTimeLabel), u"00:00:00");

  view.Source()->state = kStateConnectionLost;
  memory.SendMessage(kWmPaint, 0, 0);
  EXPECT_FALSE(live()) << "lost";
  EXPECT_EQ(memory.ControlText(kIdSizeLabel), u"");
  EXPECT_EQ(memory.ControlText(kIdConnectButton), u"Disconnect") << "it is tried again";
  view.Source()->state = kStatePlaying;
  memory.SendMessage(kWmPaint, 0, 0);
  EXPECT_TRUE(live()) << "back";

  memory.Click(kIdConnectButton);
  EXPECT_FALSE(live()) << "stopped";
  EXPECT_EQ(memory.ControlText(kIdConnectButton), u"Connect");
  EXPECT_EQ(memory.ControlText(kIdSizeLabel), u"");
  EXPECT_EQ(log_.polls.load(), 0) << "the source was never polled";
}

// The first picture after the hint blackens the whole video area before it
// is drawn, so that what the area shows (where the PTZ buttons are anchored)
// is the picture alone between its bands; later pictures do not.
TEST_F(MainWindowTest, DesktopFirstPictureClearsTheHintAway) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  testing::TempFolder folder;
  const std::string clip = folder.Path() + "/clip.h264";
  ASSERT_TRUE(testing::MakeClip(clip, 352, 288, 1));
  const std::vector<uint8_t> bytes = testing::ReadFileBytes(clip);
  const std::vector<AccessUnitSpan> units = SplitAccessUnits(bytes.data(), bytes.size());
  ASSERT_FALSE(units.empty());
  CVideoDecoder decoder;
  ASSERT_EQ(decoder.DecodePicture(bytes.data() + units[0].offset,
                                  static_cast<int>(units[0].length)),
            1);
  ASSERT_TRUE(decoder.HasPicture());

  DesktopRig rig(screen_, &log_);
  ASSERT_TRUE(rig.window);
  PlayerView& view = *rig.view;
  FakeVideoArea area(1280, 720);
  view.SetDesktopVideo(&area, 1);
  view.Paint();
  rig.memory->Click(kIdConnectButton);
  ASSERT_TRUE(rig.WaitForJob());
  view.Source()->state = kStatePlaying;
  const Rect whole{0, 0, 1280, 720};
  SystemPacket stream;
  const DecodedFrame frame{decoder, 40, nullptr, 0, 40, stream, 352, 288};
  size_t before = area.Drawn().size();
  view.Presenter().OnFrame(frame);
  ASSERT_GT(area.Drawn().size(), before + 1);
  EXPECT_EQ(area.Drawn()[before], whole) << "blackened first";
  EXPECT_EQ(area.Drawn().back(), (Rect{200, 0, 1080, 720})) << "then the picture";
  before = area.Drawn().size();
  view.Presenter().OnFrame(frame);
  EXPECT_EQ(std::count(area.Drawn().begin() + static_cast<long>(before), area.Drawn().end(), whole),
            0);
}

TEST_F(MainWindowTest, WallStatusLines) {
  struct Case {
    int layout;
    bool saved;
    int page, pages, live, tiles;
    std::u16string english, chinese;
  };
  for (const Case& c :
       {Case{4, false, 3, 4, 3, 4, u"4 cameras, page 3/4: 3/4 playing",
             u"4 画面 第 3/4 页: 3/4 路播放中"},
        Case{16, false, 1, 1, 16, 16, u"16 cameras: 16/16 playing", u"16 画面: 16/16 路播放中"},
        Case{4, true, 1, 1, 0, 3, u"Saved cameras: 0/3 playing", u"已存摄像机: 0/3 路播放中"}}) {
    SetEnglishTexts();
    EXPECT_EQ(WallView::StatusLine(c.layout, c.saved, c.page, c.pages, c.live, c.tiles), c.english);
    SetChineseTexts();
    EXPECT_EQ(WallView::StatusLine(c.layout, c.saved, c.page, c.pages, c.live, c.tiles), c.chinese);
  }
  SetEnglishTexts();
}

}  // namespace
}  // namespace tolvik

namespace tolvik {
namespace {

// Keeps what the view reports of its live picture.
struct MarkObserver : PlayerViewObserver {
  void OnStatus(const std::u16string& text, int) override {
    std::lock_guard<std::mutex> lock(mutex);
    statuses.push_back(text);
  }
  void OnPictureMark(const std::u16string& text, bool) override {
    std::lock_guard<std::mutex> lock(mutex);
    marks.push_back(text);
  }
  void OnFrame(uint32_t, int, int, bool, const uint16_t*, const Rect*, int64_t) override { ++frames; }
  std::vector<std::u16string> Marks() {
    std::lock_guard<std::mutex> lock(mutex);
    return marks;
  }
  std::mutex mutex;
  std::vector<std::u16string> statuses;
  std::vector<std::u16string> marks;
  std::atomic<int> frames{0};
};

// The live view over the application's own streams, made by a fake camera.
class LiveStreamTest : public MainWindowTest {
 protected:
  std::unique_ptr<PlayerView> MakeView() override {
    ServerRecord login;
    login.server = u"127.0.0.1";
    login.port = u"8000";
    login.user = u"admin";
    login.password = u"admin";
    SetCurrentLoginSettings(login);
    SupervisorOptions options;
    options.staleAfterMs = 400;
    options.silenceMs = 60000;
    return std::make_unique<PlayerView>(screen_, testing::FakeMaker(camera_), options);
  }
  void TearDown() override {
    view_->SetObserver(nullptr);
    MainWindowTest::TearDown();
  }
  // Runs the window until `done` (at most 5 s).
  bool Until(const std::function<bool()>& done) {
    return memory_->WaitDispatching(done, 5000);
  }
  int Frames() const { return observer_.frames.load(); }

  testing::FakeCamera camera_{{testing::Attempt::kPlay}};
  MarkObserver observer_;
};

// Setting with Ok and nothing changed, or only the language, keeps the
// running stream (no new connection, pictures go on); another camera
// replaces it.
TEST_F(LiveStreamTest, SettingOkKeepsTheStreamUnlessWhatIsPlayedChanged) {
  if (testing::ClipUnits().empty()) GTEST_SKIP() << "no clip (the ffmpeg command line is missing)";
  view_->SetObserver(&observer_);
  Connect();
  ASSERT_TRUE(Until([this] { return Frames() > 3; }));
  const std::shared_ptr<StreamSource> playing = view_->Source();
  dialogResult_ = kIdOk;
  memory_->Click(kIdSettingButton);
  WaitForJob();
  SetChineseTexts();
  memory_->Click(kIdSettingButton);
  WaitForJob();
  SetEnglishTexts();
  EXPECT_EQ(view_->Source(), playing);
  EXPECT_EQ(camera_.Attempts(), 1);
  const int frames = Frames();
  EXPECT_TRUE(Until([&] { return Frames() > frames + 3; })) << "pictures go on";

  SetSelectedChannel(1);
  memory_->Click(kIdSettingButton);
  WaitForJob();
  EXPECT_NE(view_->Source(), playing);
  EXPECT_EQ(camera_.Attempts(), 2);
  EXPECT_EQ(view_->Streams().Streams(), 2) << "the old one in its grace";
}

// A stream whose pictures stop is marked "No video since" at the refresh, in
// the status line and over the picture, windowed and full screen, and the
// mark goes when pictures come again.
TEST_F(LiveStreamTest, StalePictureIsMarkedUntilPicturesComeAgain) {
  if (testing::ClipUnits().empty()) GTEST_SKIP() << "no clip (the ffmpeg command line is missing)";
  view_->SetObserver(&observer_);
  Connect();
  // The supervisor says Playing at its next look after the first pictures.
  ASSERT_TRUE(Until([this] {
    view_->Refresh();
    return Frames() > 3 && memory_->ControlText(kIdStatusLabel) == u"Playing";
  }));
  camera_.sending.store(false);
  ASSERT_TRUE(Until([this] {
    view_->Refresh();
    return !observer_.Marks().empty();
  }));
  const std::u16string mark = observer_.Marks().back();
  EXPECT_EQ(mark.rfind(u"No video since ", 0), 0u);
  EXPECT_EQ(memory_->ControlText(kIdStatusLabel), mark);
  // The video area shows the last picture dimmed (no pixel brighter than half).
  const Rgb565Image screen = memory_->Backing().Copy();
  const int top = VideoAreaTop(view_->LayoutMode());
  bool dim = true;
  for (int y = top; y < top + 192; y += 4) {
    for (int x = 0; x < 240; x += 4) {
      const uint16_t pixel = screen.At(x, y);
      dim &= (pixel >> 11) < 16 && ((pixel >> 5) & 63) < 32 && (pixel & 31) < 16;
    }
  }
  EXPECT_TRUE(dim);
  memory_->PenDown(120, 150);  // full screen: marked there too
  memory_->PenUp(120, 150);
  ASSERT_EQ(GetPlayerContext().fullScreen.load(), 1);

  camera_.sending.store(true);
  ASSERT_TRUE(Until([this] {
    view_->Refresh();
    return observer_.Marks().back().empty();
  }));
  EXPECT_EQ(camera_.Attempts(), 1) << "stale is no reason to reconnect";
  memory_->PenDown(120, 150);
  memory_->PenUp(120, 150);
  view_->Refresh();
  EXPECT_EQ(memory_->ControlText(kIdStatusLabel), u"Playing");
}

}  // namespace
}  // namespace tolvik
