// The client's only top-level window: its child controls, its two timers, and
// the message map that hands everything about playing to the player view.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "media/audio_output.h"
#include "platform/window.h"
#include "ui/player_view.h"

namespace tolvik {

class MainWindow : public WindowHandler {
 public:
  // What the main window starts but others provide.
  struct Hooks {
    // The login dialog, modal; returns the number it ended with (1 for OK).
    std::function<int(Window& owner)> settingsDialog;
    // The About dialog.
    std::function<void(Window& owner)> aboutDialog;
    // The saved logins (the desktop layout's History button).
    std::function<void(Window& owner)> historyDialog;
    // Opens the help page.
    std::function<void()> openHelp;
    // Chooses the language at creation (default: the start-up choice).
    std::function<void()> chooseLanguage;
    // Makes the first saved record the current login settings.
    std::function<void()> loadLastLogin;
    // Hides the input-panel button (nothing where there is none).
    std::function<void()> hideInputPanel;
  };

  MainWindow(PlayerView& view, Hooks hooks);
  ~MainWindow() override;

  // The desktop layout (before the window is created): the window places
  // itself, the tool bar's own buttons, the status bar's labels and the PTZ
  // buttons over the video are made, and the window's place is saved in the
  // setting "DesktopGeometry" when it closes.
  void SetDesktopLayout(bool desktop) {
    desktop_ = desktop;
    view_.SetDesktopLayout(desktop);
  }

  bool ProcessWindowMessage(uint32_t message, WParam wParam, LParam lParam,
                            LParam& result) override;

  Window* GetWindow() const { return window_; }
  PlayerView& View() { return view_; }
  AudioRendererHook& Audio() { return audio_; }

  // Stops the stream, posts the quit message and logs the exit, once: the
  // window's destruction after a command or minimising ended the run adds
  // nothing.
  void ExitSequence();
  void WarningBox(const std::u16string& text);

  // From any thread: a warning box (message 1140, at most 99 characters of
  // the text shown) or a Yes/No question whose answer is not used (1142),
  // shown on the window's thread. The text waits in the window until its
  // message is handled; false when there is no window to post to.
  enum class BoxKind { kWarning, kQuestion };
  bool PostBox(BoxKind kind, std::u16string text);

 private:
  LParam OnCreate(Window* window);
  void OnCommand(WParam wParam, LParam lParam, bool& handled);
  // A command of the menus or accelerators (ui/menu_commands.h); false for
  // a number that is none of them.
  bool OnMenuCommand(int number);
  LParam OnLabelColours(ControlColours* colours, int id);
  void RepeatCheck();
  void SettingsDialog();
  // Keys and the wheel (both layouts): see ui/key_map.h.
  void OnKey(bool down, int virtualKey);
  // steps away from the user zoom in; only over the video (x, y).
  void OnWheel(int steps, int x, int y);
  void SetFullScreen(bool on);
  // The channel box names the wall shown, however it came (a script, the
  // way back from a tile).
  void SelectWallEntry();
  void CreateDesktopControls(const Font& font);
  // The hints on the desktop's controls, in the current language.
  void SetDesktopTips();
  // The channel box's walls and pages in the current language.
  void SetWallEntryTexts();
  void SaveDesktopGeometry();
  // The oldest text posted for a box of `kind`, if any.
  std::optional<std::u16string> TakeBoxText(BoxKind kind);

  PlayerView& view_;
  Hooks hooks_;
  Window* window_ = nullptr;
  int rememberedSelection_ = -1;
  bool desktop_ = false;
  int heldPtzKey_ = 0;  // the key whose PTZ code is being sent, 0 when none
  int wheelCode_ = 0;   // the zoom code sent while the wheel turns, 0 when none
  int tipsEnglish_ = -1;  // the language the hints were last set in (1 English, 0 Chinese)
  int entriesEnglish_ = -1;  // the same for the channel box's walls and pages
  AudioRendererHook audio_;
  bool exitStarted_ = false;
  struct BoxText {
    BoxKind kind;
    std::u16string text;
  };
  std::mutex boxTextsMutex_;
  std::deque<BoxText> boxTexts_;  // posted box texts, oldest first
};

}  // namespace tolvik
