/*
 * Implements the player's top-level window: ProcessWindowMessage dispatches each message to
 * OnCreate, OnCommand, OnKey, OnWheel, the timer cases or the custom kMsg messages, and most
 * actions are forwarded to the PlayerView held by reference. Optional Hooks supply the dialogs,
 * the input panel and the last-login and language loaders. OnCreate must come first, because it
 * stores the Window pointer that the other handlers use and builds every control they address.
 * Other threads reach the window through posted messages, and PostBox queues their texts under a
 * mutex until TakeBoxText hands them to the UI thread. The channel box lists 16 cameras and then
 * the wall entries, and EntryOfSelection and SelectionOfEntry map between box entries and stored
 * channel selections.
 */
#include "ui/main_window.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/framebuffer.h"
#include "platform/power.h"
#include "platform/text_converter.h"
#include "protocol/stream_types.h"
#include "records/record_store.h"
#include "shell/diagnostic_log.h"
#include "shell/player_context.h"
#include "shell/session_settings.h"
#include "shell/settings.h"
#include "shell/status_texts.h"
#include "platform/virtual_keys.h"
#include "ui/key_map.h"
#include "ui/language.h"
#include "ui/layout_choice.h"
#include "ui/menu_commands.h"
#include "ui/wall_view.h"

namespace tolvik {
namespace {

// Timer ids, told apart by wParam in the kWmTimer case together with kWallDrawTimer and
// kWallResizeTimer.
constexpr int kRefreshTimer = 1;
constexpr int kIdleTimer = 4;
constexpr int kWheelTimer = 5;
// The wheel's zoom code stops this long after the last step.
constexpr int kWheelStopMs = 300;
// Text colour of the status label outside layout modes 3 and 4.
constexpr Colour kPureBlue = MakeColour(0, 0, 255);
// String resource 32806: the network-broken notice.
constexpr char16_t kNetworkBrokenText[] = u"网络断开，请重新连接。";

// After the 16 cameras, the channel box offers the walls, then the device's
// composed pages (channel selections 16-22).
struct ChannelBoxEntry {
  const char16_t* english;
  const char16_t* chinese;
};
// Box entries 16 to 26 in this order: three walls matching kWallLayoutsOffered, seven pages, then
// the saved wall. SetWallEntryTexts relabels them by index, so the order must stay in step with
// the constants below.
constexpr ChannelBoxEntry kWallEntries[] = {
    {u"4 cameras", u"4 画面"},
    {u"9 cameras", u"9 画面"},
    {u"16 cameras", u"16 画面"},
    {u"Recorder: cameras 1-4", u"录像机: 摄像机 1-4"},
    {u"Recorder: cameras 5-8", u"录像机: 摄像机 5-8"},
    {u"Recorder: cameras 9-12", u"录像机: 摄像机 9-12"},
    {u"Recorder: cameras 13-16", u"录像机: 摄像机 13-16"},
    {u"Recorder: cameras 1-9", u"录像机: 摄像机 1-9"},
    {u"Recorder: cameras 8-16", u"录像机: 摄像机 8-16"},
    {u"Recorder: cameras 1-16", u"录像机: 摄像机 1-16"},
    {u"Saved cameras", u"已存摄像机"},
};
// Box index of the "4 cameras" entry, which the W key also picks.
constexpr int kFirstWallEntry = 16;
constexpr int kWallLayoutsOffered[] = {4, 9, 16};
// Box index 19; the seven page entries occupy 19 to 25, so kSavedWallEntry is 26.
constexpr int kFirstPageEntry = kFirstWallEntry + 3;
// Stored selections skip the three wall entries, so page entry 19 is stored as selection 16.
constexpr int kFirstPageSelection = 16;
// The last entry: every saved login as a wall tile.
constexpr int kSavedWallEntry = kFirstPageEntry + 7;

// The channel box entry of a channel selection, and back.
int EntryOfSelection(int selection) {
  // Worked example: selection 5 gives entry 5, and selection 18 gives 18 - 16 + 19 = 21.
  return selection < kFirstPageSelection ? selection
                                         : selection - kFirstPageSelection + kFirstPageEntry;
}
// Entries 16 to 18 come back unchanged, and entry 26 would give 23. OnCommand handles both cases
// before it calls this, so only camera and page entries reach it.
int SelectionOfEntry(int entry) {
  return entry < kFirstPageEntry ? entry : entry - kFirstPageEntry + kFirstPageSelection;
}

}  // namespace

MainWindow::MainWindow(PlayerView& view, Hooks hooks) : view_(view), hooks_(std::move(hooks)) {}

MainWindow::~MainWindow() = default;

// May be called from another thread. It copies window_ once and returns false before OnCreate has
// run. The text is queued before the message is posted, so the UI thread's handler finds it. The
// result is PostMessage's.
bool MainWindow::PostBox(BoxKind kind, std::u16string text) {
  Window* window = window_;
  if (!window) return false;
  {
    std::lock_guard<std::mutex> lock(boxTextsMutex_);
    boxTexts_.push_back(BoxText{kind, std::move(text)});
  }
  return window->PostMessage(kind == BoxKind::kWarning ? kMsgWarningText : kMsgQuestionText, 0, 0);
}

// Returns the oldest queued text of this kind, so texts of one kind come out first in, first out,
// one per posted message. Returns nullopt when none is queued.
std::optional<std::u16string> MainWindow::TakeBoxText(BoxKind kind) {
  std::lock_guard<std::mutex> lock(boxTextsMutex_);
  for (auto it = boxTexts_.begin(); it != boxTexts_.end(); ++it) {
    if (it->kind != kind) continue;
    std::u16string text = std::move(it->text);
    boxTexts_.erase(it);
    return text;
  }
  return std::nullopt;
}

void MainWindow::WarningBox(const std::u16string& text) {
  // Does nothing until OnCreate has stored the window.
  if (window_) window_->MessageBox(text, u"Warning", kMbOk | kMbIconExclamation | kMbTopmost);
}

// Reached from the exit menu commands, from minimizing and from kWmDestroy, but only the first
// call does anything. The wall closes before the stream stops, and the quit is posted last.
void MainWindow::ExitSequence() {
  if (exitStarted_) return;
  exitStarted_ = true;
  view_.CloseWall();
  view_.StopStream();
  if (window_) window_->PostQuit(0);
  GetLog().LogWrite(kLogMessage, "program exit");
}

// Reached through kWmCreate, which carries the Window pointer in lParam.
LParam MainWindow::OnCreate(Window* window) {
  window_ = window;
  // The shared context learns the window first: the frame queue posts to it
  // and the view draws into it.
  InitPlayerContext(window, nullptr);
  view_.AttachWindow(window);
  // The status poll runs every second; every five seconds the idle timer is
  // reset so that the device does not suspend while the client runs.
  window->SetTimer(kRefreshTimer, 1000);
  window->SetTimer(kIdleTimer, 5000);
  // The skin, then the last login and the language, which the texts below use.
  view_.LoadSkin();
  // A hook, when present, replaces the built-in loader; the language must be known before the Tr
  // calls below.
  if (hooks_.loadLastLogin) {
    hooks_.loadLastLogin();
  } else {
    LoadLastLogin();
  }
  if (hooks_.chooseLanguage) {
    hooks_.chooseLanguage();
  } else {
    ChooseLanguage();
  }
  // From here on settings go to the player's key; the window always starts
  // in the skinned layout unless a skinned layout was already chosen.
  SetSettingsKey(kPlayerSettingsKey);
  int mode = view_.LayoutMode();
  // Every other mode, including mode 0 that kMainScreen sets, becomes mode 3.
  if (mode != 3 && mode != 4) view_.SetLayoutMode(3);
  // 240 x 320, centred in the work area and kept inside it (the desktop
  // layout's window has placed itself).
  Rect work = window->WorkArea();
  // Worked example: a 0,0,480,640 work area gives left 120 and top 160. The right and bottom
  // clamps come before the left and top clamps, so a work area narrower than 240 keeps the window
  // at work.left.
  int left = work.left + (work.Width() - 240) / 2;
  int top = work.top + (work.Height() - 320) / 2;
  if (left + 240 > work.right) left = work.right - 240;
  if (top + 320 > work.bottom) top = work.bottom - 320;
  if (left < work.left) left = work.left;
  if (top < work.top) top = work.top;
  // desktop_ must already hold its final value here, because CreateDesktopControls below depends
  // on it too.
  if (!desktop_) window->MoveWindow(Rect{left, top, left + 240, top + 320});
  const Font& font = view_.UiFont();
  window->SetFont(font);
  // Labels, then hide those that Paint and Refresh show.
  struct LabelSpec {
    int id;
    std::u16string text;
    Rect rect;
    TextAlign align;
  };
  // Rects are left, top, right and bottom edges; for example the time label spans 180 to 240
  // across the top 15 rows.
  const LabelSpec labels[] = {
      {kIdTimeLabel, u"00:00:00", Rect{180, 0, 240, 15}, TextAlign::kRight},
      {kIdChannelLabel, Tr(u"Items:", u"通道:"), Rect{1, 27, 41, 42}, TextAlign::kCentre},
      {kIdSizeLabel, u"0kbps/0fps/0x0", Rect{4, 249, 132, 264}, TextAlign::kLeft},
      {kIdTitleLabel, u"无文件", Rect{2, 0, 162, 15}, TextAlign::kLeft},
      {kIdStatusLabel, Tr(u"Ready", u"准备就绪"), Rect{130, 249, 240, 264}, TextAlign::kRight},
  };
  for (const LabelSpec& label : labels) {
    window->CreateControl(label.id, ControlKind::kLabel, label.text, label.rect, label.align);
    window->SetControlFont(label.id, font);
  }
  // Only the channel label stays visible. CreateDesktopControls shows the size, time and status
  // labels again.
  for (int id : {kIdSizeLabel, kIdTitleLabel, kIdTimeLabel, kIdStatusLabel}) {
    window->ShowControl(id, false);
  }
  // Channel box and buttons; the box then shows the selected channel.
  window->CreateControl(kIdChannelBox, ControlKind::kComboBox, u"", Rect{44, 26, 116, 146},
                        TextAlign::kLeft);
  // Items "cam01" to "cam16" fill entries 0 to 15, so an entry index is the camera number less
  // one.
  for (int camera = 1; camera <= 16; ++camera) {
    char item[16];
    snprintf(item, sizeof item, "cam%02d", camera);
    window->AddListItem(kIdChannelBox, Utf8ToWide(item));
  }
  for (const ChannelBoxEntry& entry : kWallEntries) {
    window->AddListItem(kIdChannelBox, Tr(entry.english, entry.chinese));
  }
  // Records the language the wall entries were written in, so SetWallEntryTexts rewrites them only
  // after a change.
  entriesEnglish_ = IsEnglish() ? 1 : 0;
  window->CreateControl(kIdConnectButton, ControlKind::kButton, Tr(u"Connect", u"连接"),
                        Rect{120, 26, 185, 47}, TextAlign::kCentre);
  window->CreateControl(kIdSettingButton, ControlKind::kButton, Tr(u"Setting", u"设置"),
                        Rect{188, 26, 236, 47}, TextAlign::kCentre);
  for (int id : {kIdChannelBox, kIdConnectButton, kIdSettingButton}) {
    window->SetControlFont(id, font);
  }
  if (desktop_) CreateDesktopControls(font);
  // SendMessage runs the kMsgSelectChannel case at once, selecting the entry of the stored channel
  // or the wall being shown.
  window->SendMessage(kMsgSelectChannel, 0, 0);
  // Come to the front, draw once and keep the display from dimming.
  window->BringToForeground();
  window->ShowControl(kIdChannelBox, true);
  window->SendMessage(kWmPaint, 0, 0);
  GetPowerControl().KeepDisplayOn();
  return 0;
}

namespace {
struct ButtonSpec {
  int id;
  std::u16string text;
};

// The desktop layout's own tool-bar buttons, in the language of the moment.
std::array<ButtonSpec, 3> DesktopButtons() {
  return {{{kIdHistoryButton, Tr(u"History", u"历史记录")},
           {kIdSnapshotButton, Tr(u"Snapshot", u"抓拍")},
           {kIdFullScreenButton, Tr(u"Full screen", u"全屏")}}};
}
}  // namespace

namespace {
// Hints on the desktop's controls, with the keys that do the same.
struct ControlTip {
  int id;
  const char16_t* english;
  const char16_t* chinese;
};
constexpr ControlTip kDesktopTips[] = {
    {kIdChannelBox,
     u"Camera or wall (keys 1-9 and 0: cameras 1-10, W: 4 cameras, Backspace: back to the wall)",
     u"摄像机或多画面 (按键 1-9、0: 摄像机 1-10, W: 4 画面, Backspace: 返回多画面)"},
    {kIdConnectButton, u"Connect to the chosen camera of the login made in Setting",
     u"连接所选摄像机 (登录信息在“设置”中)"},
    {kIdSnapshotButton, u"Snapshot of the picture (S)", u"抓拍当前画面 (S)"},
    {kIdFullScreenButton, u"Full screen (F or F11; Esc or a click leaves it)",
     u"全屏 (F 或 F11; Esc 或单击退出)"},
    {kIdHistoryButton, u"Saved logins", u"已保存的登录"},
    {kIdSettingButton, u"Login settings and language", u"登录设置与语言"},
    // The PTZ buttons over the video, in the order of kPtzButtons.
    {kIdPtzOverlayFirst, u"Zoom in (+ or the wheel)", u"放大 (+ 或滚轮)"},
    {kIdPtzOverlayFirst + 1, u"Zoom out (- or the wheel)", u"缩小 (- 或滚轮)"},
    {kIdPtzOverlayFirst + 2, u"Pan left (left arrow)", u"左转 (左方向键)"},
    {kIdPtzOverlayFirst + 3, u"Pan right (right arrow)", u"右转 (右方向键)"},
    {kIdPtzOverlayFirst + 4, u"Tilt up (up arrow)", u"上仰 (上方向键)"},
    {kIdPtzOverlayFirst + 5, u"Tilt down (down arrow)", u"下俯 (下方向键)"},
    {kIdPtzOverlayFirst + 6, u"Iris +", u"光圈 +"},
    {kIdPtzOverlayFirst + 7, u"Iris -", u"光圈 -"},
    {kIdPtzOverlayFirst + 8, u"Focus +", u"聚焦 +"},
    {kIdPtzOverlayFirst + 9, u"Focus -", u"聚焦 -"},
};
// Six window controls plus one tip per PTZ button; with 16 rows, this also fixes kPtzButtons at
// ten.
static_assert(std::size(kDesktopTips) == 6 + kPtzButtons.size());
}  // namespace

// Does nothing outside the desktop layout, and nothing when the tips are already in the current
// language.
void MainWindow::SetDesktopTips() {
  const int english = IsEnglish() ? 1 : 0;
  if (!desktop_ || tipsEnglish_ == english) return;
  tipsEnglish_ = english;
  for (const ControlTip& tip : kDesktopTips) {
    window_->SetControlTip(tip.id, Tr(tip.english, tip.chinese));
  }
}

// Runs from OnCreate after the base controls exist. The controls get their sizes only and sit at
// the origin, and UpdateDesktopControls runs last, once every control exists.
void MainWindow::CreateDesktopControls(const Font& font) {
  for (const ButtonSpec& button : DesktopButtons()) {
    window_->CreateControl(button.id, ControlKind::kButton, button.text, Rect{0, 0, 80, 24},
                           TextAlign::kCentre);
    window_->SetControlFont(button.id, font);
  }
  window_->CreateControl(kIdRateLabel, ControlKind::kLabel, u"0 kbit/s", Rect{0, 0, 80, 15},
                         TextAlign::kLeft);
  // The PTZ buttons over the video, with the skin buttons' codes.
  static constexpr const char16_t* kPtzTexts[] = {u"Z+", u"Z\u2212", u"\u25C0", u"\u25B6", u"\u25B2",
                                                  u"\u25BC", u"I+", u"I\u2212", u"F+", u"F\u2212"};
  // kPtzTexts[i] goes with kPtzButtons[i]; the static_assert on kDesktopTips pins both at ten.
  for (size_t i = 0; i < kPtzButtons.size(); ++i) {
    window_->CreateControl(kIdPtzOverlayFirst + static_cast<int>(i), ControlKind::kButton,
                           kPtzTexts[i], Rect{0, 0, 32, 32}, TextAlign::kCentre);
  }
  for (int id : {kIdSizeLabel, kIdTimeLabel, kIdStatusLabel}) window_->ShowControl(id, true);
  SetDesktopTips();
  view_.UpdateDesktopControls();
}

void MainWindow::SaveDesktopGeometry() {
  // Skipped in full screen, so the saved geometry is always that of the normal window.
  if (!desktop_ || !window_ || GetPlayerContext().fullScreen.load()) return;
  const Rect place = window_->WindowRect();
  char text[64];
  // Written as "left,top,width,height", for example "100,50,800,600". The player's key is set
  // first because OnCommand may have left the login key current.
  snprintf(text, sizeof text, "%d,%d,%d,%d", place.left, place.top, place.Width(),
           place.Height());
  SetSettingsKey(kPlayerSettingsKey);
  WriteSettingString(kDesktopGeometrySetting, Utf8ToWide(text));
}

// Returns the background brush, and fills colours only when the pointer is not null. In modes 3
// and 4, all four strip labels are white on black. In other modes, the status label is blue on
// white. Every other label, such as the channel label, gets the white brush with its colours
// untouched.
LParam MainWindow::OnLabelColours(ControlColours* colours, int id) {
  int mode = view_.LayoutMode();
  bool whiteOnBlack = false;
  bool blueOnWhite = false;
  if (mode == 3 || mode == 4) {
    whiteOnBlack =
        id == kIdTimeLabel || id == kIdSizeLabel || id == kIdTitleLabel || id == kIdStatusLabel;
  } else {
    whiteOnBlack = id == kIdTimeLabel || id == kIdSizeLabel || id == kIdTitleLabel;
    blueOnWhite = id == kIdStatusLabel;
  }
  if (whiteOnBlack) {
    if (colours) {
      colours->text = kWhite;
      colours->back = kBlack;
    }
    return BrushResult(kBlack);
  }
  if (blueOnWhite && colours) {
    colours->text = kPureBlue;
    colours->back = kWhite;
  }
  return BrushResult(kWhite);
}

// Reads the "repeat" and "serial" values under whichever settings key is current, and a value that
// is missing stays 0. If serial is 1 nothing happens. Otherwise repeat 1 reopens the current
// stream address, cut to 1023 characters, and any other value only repaints.
void MainWindow::RepeatCheck() {
  uint32_t repeat = 0;
  uint32_t serial = 0;
  ReadSettingDword(u"repeat", repeat);
  ReadSettingDword(u"serial", serial);
  if (serial == 1) return;
  if (repeat == 1) {
    std::u16string address = GetPlayerContext().currentStreamAddress.substr(0, 1023);
    view_.OpenAddress(address);
  } else {
    window_->SendMessage(kWmPaint, 0, 0);
  }
}

void MainWindow::SettingsDialog() {
  // A missing hook counts as Cancel. A result of 1 hides the input panel and opens the default
  // address. The panel is hidden once more afterwards in every case.
  int result = hooks_.settingsDialog ? hooks_.settingsDialog(*window_) : kIdCancel;
  if (result == 1) {
    if (hooks_.hideInputPanel) hooks_.hideInputPanel();
    view_.OpenAddress(kDefaultStreamAddress);
  }
  if (hooks_.hideInputPanel) hooks_.hideInputPanel();
}

void MainWindow::OnKey(bool down, int virtualKey) {
  const KeyBinding binding = BindKey(virtualKey);
  if (!down) {
    // As a skin button's release: the code stops when the held key goes up.
    if (binding.command == KeyCommand::kPtz && virtualKey == heldPtzKey_) {
      heldPtzKey_ = 0;
      view_.SendControl(kStopControlCode);
    }
    return;
  }
  const bool fullScreen = GetPlayerContext().fullScreen.load() != 0;
  switch (binding.command) {
    case KeyCommand::kPtz:
      if (view_.WallShown()) {
        // A wall has no one camera to steer: left and right turn its page,
        // as the skin's left and right controls do.
        if (virtualKey == kVkLeft || virtualKey == kVkRight) {
          view_.TurnWallPage(virtualKey == kVkLeft ? -1 : 1);
          SelectWallEntry();
        }
        return;
      }
      // Auto-repeated key-downs of the held key send nothing more. A second PTZ key replaces
      // heldPtzKey_ and sends its own code, after which the first key's release no longer stops
      // anything.
      if (heldPtzKey_ == virtualKey) return;
      heldPtzKey_ = virtualKey;
      view_.SendControl(binding.value);
      return;
    case KeyCommand::kFullScreen:
      // As a tap on the video: only over a playing stream, or to leave.
      if (view_.IsPlaying() || fullScreen) view_.ToggleFullScreen();
      return;
    case KeyCommand::kSnapshot:
      view_.RequestSnapshot();
      return;
    case KeyCommand::kChannel:
    case KeyCommand::kWall:
      if (fullScreen) return;
      // The same as picking the entry in the channel box.
      window_->SimulateListPick(kIdChannelBox, binding.command == KeyCommand::kChannel
                                                   ? binding.value
                                                   : kFirstWallEntry);
      return;
    case KeyCommand::kBackToWall:
      if (fullScreen || !view_.OpenedFromWall()) return;
      view_.BackToWall();
      SelectWallEntry();
      return;
    case KeyCommand::kConnect: {
      // As a click on Connect, but never a disconnect.
      const int32_t state = view_.State();
      // State 0 and kStateStopped are exactly the states in which the Connect button connects, so
      // this key never disconnects.
      if (!fullScreen && (state == 0 || state == kStateStopped)) {
        window_->SimulateClick(kIdConnectButton);
      }
      return;
    }
    case KeyCommand::kReplay:
      // The camera shown: the last seconds, or back to live.
      if (view_.WallShown()) return;
      view_.RequestReplay(view_.Replaying() ? ReplayRequest::kLive : ReplayRequest::kStart,
                          binding.value);
      return;
    case KeyCommand::kReplayPause:
      view_.RequestReplay(ReplayRequest::kToggle);
      return;
    case KeyCommand::kNone:
      return;
  }
}

// Acts over the video area, or anywhere in full screen, using the codes bound to the + and - keys.
// A code is sent only when the direction changes. Every step restarts the 300 ms timer, whose
// expiry sends the stop. For example, three quick steps up send one zoom-in, and a step down sends
// zoom-out at once.
void MainWindow::OnWheel(int steps, int x, int y) {
  const int top = VideoAreaTop(view_.LayoutMode());
  const bool overVideo = GetPlayerContext().fullScreen.load() != 0 ||
                         (x >= kVideoAreaLeft && x < kVideoAreaLeft + kVideoAreaWidth && y >= top &&
                          y < top + kVideoAreaHeight);
  if (steps == 0 || !overVideo) return;
  const int code = steps > 0 ? BindKey(kVkAdd).value : BindKey(kVkSubtract).value;
  if (code != wheelCode_) {
    wheelCode_ = code;
    view_.SendControl(code);
  }
  window_->SetTimer(kWheelTimer, kWheelStopMs);
}

// The saved wall is checked first. Otherwise the entry is the one whose layout equals
// BackWallLayout. A layout other than 4, 9 or 16 leaves the selection as it was.
void MainWindow::SelectWallEntry() {
  if (!view_.WallShown()) return;
  int entry = -1;
  if (view_.SavedWallShown()) {
    entry = kSavedWallEntry;
  } else {
    for (int i = 0; i < static_cast<int>(std::size(kWallLayoutsOffered)); ++i) {
      if (kWallLayoutsOffered[i] == view_.BackWallLayout()) entry = kFirstWallEntry + i;
    }
  }
  if (entry >= 0) window_->SetListSelection(kIdChannelBox, entry);
}

void MainWindow::SetWallEntryTexts() {
  const int english = IsEnglish() ? 1 : 0;
  if (entriesEnglish_ == english) return;
  entriesEnglish_ = english;
  // Entries are addressed as kFirstWallEntry plus their index in kWallEntries.
  for (int i = 0; i < static_cast<int>(std::size(kWallEntries)); ++i) {
    window_->SetListItemText(kIdChannelBox, kFirstWallEntry + i,
                             Tr(kWallEntries[i].english, kWallEntries[i].chinese));
  }
}

void MainWindow::SetFullScreen(bool on) {
  // Toggles only when the state differs from the one asked for, so repeated requests change
  // nothing.
  if ((GetPlayerContext().fullScreen.load() != 0) != on) view_.ToggleFullScreen();
}

void MainWindow::OnCommand(WParam wParam, LParam, bool& handled) {
  // Stays true except in the default case, where OnMenuCommand decides whether the default
  // procedure still gets the command.
  handled = true;
  int command = LowWord(wParam);
  int notification = HighWord(wParam);
  switch (command) {
    case kIdChannelBox:
      if (notification == kCbnDropDown) {
        // The selection at drop-down time is remembered, so closing the list on the same entry
        // starts nothing.
        rememberedSelection_ = window_->ListSelection(kIdChannelBox);
      } else if (notification == kCbnSelChange) {
        int selection = window_->ListSelection(kIdChannelBox);
        if (selection != rememberedSelection_) {
          rememberedSelection_ = selection;
          SetSettingsKey(kLoginSettingsKey);
          // A wall that cannot be shown (no device login, no saved login)
          // leaves the box naming what is shown.
          if (selection >= kFirstWallEntry && selection < kFirstPageEntry) {
            if (!view_.ShowWall(kWallLayoutsOffered[selection - kFirstWallEntry], 1)) {
              window_->SendMessage(kMsgSelectChannel, 0, 0);
            }
            return;
          }
          if (selection == kSavedWallEntry) {
            if (!view_.ShowSavedWall(1)) window_->SendMessage(kMsgSelectChannel, 0, 0);
            return;
          }
          // No selection (-1) is stored as channel 0. Camera entries 0 to 15 and page entries 19
          // to 25 are stored as selections 0 to 22, under the login settings key set above.
          SetSelectedChannel(selection < 0 ? 0 : SelectionOfEntry(selection));
          if (view_.WallShown()) {
            // Leaving a wall: its tiles stop on the wall's own thread and the
            // live stream was stopped when the wall came, so the window goes
            // straight on (the job stops whatever is left off this thread).
            view_.OpenAddress(kDefaultStreamAddress);
            return;
          }
          view_.StopStream();
          // Half a second for the device; the window keeps delivering what
          // other threads send it meanwhile.
          window_->WaitDispatching([] { return false; }, 500);
          view_.OpenAddress(kDefaultStreamAddress);
        }
      }
      return;
    case kIdConnectButton: {
      int32_t state = view_.State();
      // State 0 or kStateStopped connects; any other state, such as paused, stops. The button's
      // own text changes through kMsgConnectTexts.
      if (state != kStateStopped && state != 0) {
        view_.StopStream();
      } else {
        view_.OpenAddress(kDefaultStreamAddress);
      }
      return;
    }
    case kIdSettingButton:
      // The stream plays on behind the dialog; only a login or camera that
      // changed replaces it (SettingsDialog's connect).
      SettingsDialog();
      return;
    case kIdHistoryButton:
      if (hooks_.historyDialog) hooks_.historyDialog(*window_);
      return;
    case kIdSnapshotButton:
      view_.RequestSnapshot();
      return;
    case kIdFullScreenButton:
      if (view_.IsPlaying() || GetPlayerContext().fullScreen.load()) view_.ToggleFullScreen();
      return;
    default:
      // Overlay ids run without gaps from kIdPtzOverlayFirst, one per entry of kPtzButtons.
      if (command >= kIdPtzOverlayFirst &&
          command < kIdPtzOverlayFirst + static_cast<int>(kPtzButtons.size())) {
        // Held with the mouse as a skin button: the code, then stop.
        if (notification == kBnPushed) {
          view_.SendControl(kPtzButtons[command - kIdPtzOverlayFirst].controlCode);
        } else if (notification == kBnUnpushed) {
          view_.SendControl(kStopControlCode);
        }
        return;
      }
      handled = OnMenuCommand(command);
      return;
  }
}

bool MainWindow::OnMenuCommand(int number) {
  // Ignored commands count as handled but do nothing. Commands matching no case return false.
  if (std::find(std::begin(kIgnoredCommands), std::end(kIgnoredCommands), number) !=
      std::end(kIgnoredCommands)) {
    return true;
  }
  switch (static_cast<MenuCommand>(number)) {
    case MenuCommand::kChineseSettings:
    case MenuCommand::kEnglishSettings:
      SettingsDialog();
      return true;
    case MenuCommand::kChineseAbout:
    case MenuCommand::kEnglishAbout:
      if (hooks_.aboutDialog) hooks_.aboutDialog(*window_);
      return true;
    case MenuCommand::kChineseExit:
    case MenuCommand::kEnglishExit:
      ExitSequence();
      return true;
    case MenuCommand::kStop:
      view_.StopStream();
      return true;
    case MenuCommand::kPause:
    case MenuCommand::kPauseToo:
      view_.Pause();
      return true;
    case MenuCommand::kPlay: {
      int32_t state = view_.State();
      if (state == kStatePaused) {
        view_.Resume();
      } else if (state == 0 || state == kStateStopped) {
        view_.Play();
      }
      return true;
    }
    case MenuCommand::kMainScreen: {
      int32_t state = view_.State();
      // Stops anything that is not already stopped, lets 50 ms of messages through, then switches
      // to layout 0 and repaints.
      if (state != kStateStopped && state != 0) view_.StopStream();
      window_->WaitDispatching([] { return false; }, 50);
      view_.SetLayoutMode(0);
      view_.Paint();
      return true;
    }
  }
  return false;  // the default window procedure's
}

bool MainWindow::ProcessWindowMessage(uint32_t message, WParam wParam, LParam lParam,
                                      LParam& result) {
  // A message answered with false keeps result 0 and is left to the caller.
  result = 0;
  switch (message) {
    case kWmCreate:
      result = OnCreate(reinterpret_cast<Window*>(lParam));
      return true;
    case kWmPaint: {
      view_.Paint();
      // Paint runs directly, then the top 240 x 20 strip is invalidated without erasing, so the
      // title and time labels there redraw.
      Rect strip{0, 0, 240, 20};
      window_->Invalidate(&strip, false);
      return true;
    }
    case kWmEraseBkgnd:
      // Nonzero reports the background as erased, so nothing is drawn before Paint.
      result = 1;
      return true;
    case kWmCtlColorStatic:
      result = OnLabelColours(reinterpret_cast<ControlColours*>(wParam), static_cast<int>(lParam));
      return true;
    case kWmCtlColorDlg:
      result = BrushResult(kBlack);
      return true;
    case kWmCommand: {
      bool handled = false;
      OnCommand(wParam, lParam, handled);
      return handled;
    }
    case kWmTimer:
      // Refresh runs every second and the idle reset every five seconds. The wall-draw and wheel
      // timers are killed on arrival, so each fires once per SetTimer. The resize timer is not
      // killed here.
      if (wParam == kRefreshTimer) {
        view_.Refresh();
      } else if (wParam == kIdleTimer) {
        GetPowerControl().ResetIdleTimer();
      } else if (wParam == kWallDrawTimer) {
        window_->KillTimer(kWallDrawTimer);
        view_.DrawWallPictures();
      } else if (wParam == kWallResizeTimer) {
        view_.WallAreaSettled();
      } else if (wParam == kWheelTimer) {
        window_->KillTimer(kWheelTimer);
        wheelCode_ = 0;
        view_.SendControl(kStopControlCode);
      }
      return true;
    case kWmLButtonDown:
      // The x coordinate is in the low word of lParam and y in the high word.
      view_.OnPenDown(LowWord(static_cast<uintptr_t>(lParam)),
                      HighWord(static_cast<uintptr_t>(lParam)));
      return true;
    case kWmLButtonUp:
      view_.OnPenUp(LowWord(static_cast<uintptr_t>(lParam)),
                    HighWord(static_cast<uintptr_t>(lParam)));
      return true;
    case kWmSetFocus:
      ResumeDirectDisplay();
      return true;
    case kWmActivate:
      // Activation hides the input-panel button (none here); deactivation
      // suspends direct display access.
      if (LowWord(wParam) == kWaInactive) {
        SuspendDirectDisplay();
      } else if (LowWord(wParam) == kWaActive && hooks_.hideInputPanel) {
        hooks_.hideInputPanel();
      }
      return true;
    case kWmKeyDown:
    case kWmKeyUp:
      OnKey(message == kWmKeyDown, static_cast<int>(wParam));
      return true;
    case kWmMouseWheel:
      // wParam is read here as the signed number of wheel steps.
      OnWheel(static_cast<int>(static_cast<intptr_t>(wParam)),
              LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)));
      return true;
    case kMsgFullScreen:
      SetFullScreen(wParam != 0);
      return true;
    case kMsgPictureStarted:
      view_.FollowState();
      return true;
    case kMsgResizeWindow:
      // wParam is the new width and lParam the new height, with the top-left corner kept. This
      // applies only to the desktop layout's normal window.
      if (desktop_ && !GetPlayerContext().fullScreen.load()) {
        const Rect place = window_->WindowRect();
        window_->MoveWindow(Rect{place.left, place.top, place.left + static_cast<int>(wParam),
                                 place.top + static_cast<int>(lParam)});
      }
      return true;
    case kWmMouseMove:
    case kWmKillFocus:
    case kWmInitMenuPopup:
      return true;
    case kWmHelp:
      if (hooks_.openHelp) hooks_.openHelp();
      return true;
    case kWmSize:
      // Minimizing ends the program: the window is shown again, then ExitSequence runs.
      if (wParam == kSizeMinimized) {
        window_->Show(true);
        ExitSequence();
      } else {
        view_.OnVideoAreaResized();
      }
      return true;
    case kWmDestroy:
      // The geometry is saved while the window still exists; ExitSequence's guard keeps a second
      // exit from doing anything.
      SaveDesktopGeometry();
      ExitSequence();
      return true;
    case kWaveOutDoneMessage:
      // Wave-out completions belong to audio_, whose return value becomes the result.
      result = audio_.OnWaveDone(wParam, lParam);
      return true;
    case kMsgRepeatCheck:
      RepeatCheck();
      return true;
    case kMsgCommandLine:
    // Accepted so the default procedure never sees them, and otherwise ignored.
    case kMsgNothing1032:
    case kMsgNothing1136:
    case kMsgNothing1138:
      return true;
    case kMsgSelectChannel:
      // The wall shown, else the chosen camera.
      if (view_.WallShown()) {
        SelectWallEntry();
      } else {
        // The stored selection is turned back into its box entry; for example selection 18 selects
        // entry 21.
        window_->SetListSelection(kIdChannelBox, EntryOfSelection(GetSelectedChannel()));
      }
      return true;
    case kMsgWallPictures:
      view_.DrawWallPictures();
      return true;
    case kMsgShowWall:
      SetSettingsKey(kLoginSettingsKey);
      // wParam 0 asks for the saved wall. Any other value is the wall layout. lParam is passed on
      // as the second argument in both cases.
      if (wParam == 0) {
        view_.ShowSavedWall(static_cast<int>(lParam));
      } else {
        view_.ShowWall(static_cast<int>(wParam), static_cast<int>(lParam));
      }
      SelectWallEntry();
      return true;
    case kMsgOpenTile:
      view_.OpenTile(static_cast<int>(wParam));
      return true;
    case kMsgReplay:
      view_.RequestReplay(static_cast<ReplayRequest>(wParam), static_cast<int>(lParam));
      return true;
    case kMsgBackToWall:
      view_.BackToWall();
      SelectWallEntry();
      return true;
    case kMsgConnectTexts:
      // lParam 1 labels the button "Disconnect", and any other value labels it "Connect". The
      // other texts are rewritten too, so a change of language shows everywhere.
      window_->SetControlText(kIdConnectButton,
                              lParam == 1 ? Tr(u"Disconnect", u"断开") : Tr(u"Connect", u"连接"));
      window_->SetControlText(kIdSettingButton, Tr(u"Setting", u"设置"));
      SetWallEntryTexts();
      // A language chosen in the settings shows on the desktop's buttons too.
      if (desktop_) {
        for (const ButtonSpec& button : DesktopButtons()) {
          window_->SetControlText(button.id, button.text);
        }
        SetDesktopTips();
      }
      window_->ShowControl(kIdChannelBox, true);
      return true;
    case kMsgPaintAndRun:
      view_.Paint();
      view_.RunCommand(static_cast<int>(lParam));
      return true;
    case kMsgNetworkBroken:
      view_.ShowBanner(kNetworkBrokenText, 0);
      // The banner always shows; only wParam 0 adds the modal warning box.
      if (wParam == 0) WarningBox(kNetworkBrokenText);
      return true;
    case kMsgBringToFront:
      if (!window_->IsForeground()) window_->BringToForeground();
      return true;
    case kMsgWarningText:
      if (std::optional<std::u16string> text = TakeBoxText(BoxKind::kWarning)) {
        // Warning texts are cut to 99 characters. The question box's answer is not used.
        if (text->size() > 99) text->resize(99);
        WarningBox(*text);
      }
      return true;
    case kMsgQuestionText:
      if (std::optional<std::u16string> text = TakeBoxText(BoxKind::kQuestion)) {
        window_->MessageBox(*text, u"prompt", kMbYesNo);
      }
      return true;
    case kMsgSystemPacketChanged:
      GetLog().LogPrintf("tv reset end");
      return true;
    case kRegisterAudioRendererMessage:
      // audio_ takes the renderer in wParam, and its return value becomes the result.
      result = audio_.OnRegisterRenderer(wParam);
      return true;
    default:
      return false;
  }
}

}  // namespace tolvik
