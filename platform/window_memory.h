// An in-memory realisation of the windowing interface for unit tests: it keeps
// controls, timers and the client picture in memory, records what it was asked
// (one text line per call), delivers posted messages and fires timers when the
// test says so, and answers message boxes from a script.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/window_backing.h"
#include "platform/window_messages.h"

namespace tolvik {

class MemoryWindow final : public Window {
 public:
  struct Control {
    ControlKind kind = ControlKind::kLabel;
    std::u16string text;
    Rect rect;
    TextAlign align = TextAlign::kLeft;
    bool visible = true;
    bool enabled = true;
    std::u16string tip;
    Font font;
    std::vector<std::u16string> items;
    int selection = -1;
  };
  struct Box {
    std::u16string text;
    std::u16string caption;
    uint32_t style = 0;
    int answer = 0;
  };

  MemoryWindow(const std::u16string& caption, const Rect& rect, WindowHandler* handler,
               const Rect& screen);
  ~MemoryWindow() override;

  // MessageTarget
  bool PostMessage(uint32_t message, WParam wParam, LParam lParam) override;
  LParam SendMessage(uint32_t message, WParam wParam, LParam lParam) override;

  // Window
  Rect ScreenRect() const override { return screen_; }
  Rect WorkArea() const override { return screen_; }
  void SetCaption(const std::u16string& caption) override;
  std::u16string Caption() const override;
  void MoveWindow(const Rect& rect) override;
  Rect WindowRect() const override;
  void Show(bool visible) override;
  bool IsVisible() const override;
  void BringToForeground() override;
  bool IsForeground() const override;
  void SetFont(const Font& font) override;
  void SetWaitCursor(bool wait) override;
  void Invalidate(const Rect* rect, bool erase) override;
  bool CreateControl(int id, ControlKind kind, const std::u16string& text, const Rect& rect,
                     TextAlign align) override;
  bool HasControl(int id) const override;
  void SetControlText(int id, const std::u16string& text) override;
  std::u16string ControlText(int id) const override;
  void ShowControl(int id, bool visible) override;
  bool IsControlVisible(int id) const override;
  void SetControlFont(int id, const Font& font) override;
  void EnableControl(int id, bool enabled) override;
  bool IsControlEnabled(int id) const override;
  void SetControlTip(int id, const std::u16string& tip) override;
  int AddListItem(int id, const std::u16string& text) override;
  void SetListItemText(int id, int index, const std::u16string& text) override;
  int ListItemCount(int id) const override;
  int ListSelection(int id) const override;
  void SetListSelection(int id, int index) override;
  void SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  void SetCapture() override;
  void ReleaseCapture() override;
  bool HasCapture() const override;
  int MessageBox(const std::u16string& text, const std::u16string& caption,
                 uint32_t style) override;
  void QueueMessageBoxAnswer(int answer) override;
  void DrawText(const Rect& rect, const std::u16string& text, Colour colour, TextAlign align,
                const Font& font) override;
  WindowSurface& Surface() override { return surface_; }
  bool SaveScreenshot(const std::string& pngPath) override;
  void SimulateClick(int id) override { Click(id); }
  void SimulateListPick(int id, int index) override { PickListItem(id, index); }
  void PostQuit(int exitCode) override;
  void Destroy() override;
  void DispatchSentMessages() override;
  bool IsWindowThread() const override;

  // Test controls.
  // Delivers queued sent and posted messages, then one due WM_PAINT; returns
  // how many messages were delivered.
  int Pump();
  void FireTimer(int id);
  // What a person's gestures produce: a click on a button, a pick in a list.
  void Click(int id);
  void PickListItem(int id, int index);
  void PenDown(int x, int y);
  void PenUp(int x, int y);

  std::vector<std::string> Calls() const;
  void ClearCalls();
  // True when a line of Calls() starts with `prefix`.
  bool Called(const std::string& prefix) const;
  std::map<int, int> Timers() const;
  Control ControlState(int id) const;
  std::vector<Box> Boxes() const;
  bool QuitPosted() const { return quitPosted_; }
  int ExitCode() const { return exitCode_; }
  bool Destroyed() const { return destroyed_; }
  bool PaintPending() const;
  BackingSurface& Backing() { return surface_; }
  // The WM_CTLCOLORSTATIC answer for a label: text colour, back colour, brush colour.
  struct Colours {
    Colour text;
    Colour back;
    Colour brush;
  };
  Colours LabelColours(int id);

 private:
  LParam Deliver(uint32_t message, WParam wParam, LParam lParam);
  LParam DefaultProc(uint32_t message, WParam wParam, LParam lParam);
  void Record(const std::string& line);

  WindowHandler* handler_;
  Rect screen_;
  std::thread::id thread_;
  mutable std::mutex mutex_;
  std::u16string caption_;
  Rect rect_;
  bool visible_ = false;
  bool foreground_ = true;
  bool capture_ = false;
  Font font_;
  std::map<int, Control> controls_;
  std::map<int, int> timers_;
  std::vector<std::string> calls_;
  std::vector<Box> boxes_;
  std::vector<int> answers_;
  bool paintPending_ = false;
  Rect paintRect_;
  bool quitPosted_ = false;
  int exitCode_ = 0;
  bool destroyed_ = false;
  BackingSurface surface_;
  PostedMessageQueue posted_;
  SentMessageQueue sent_;
};

class MemoryWindowSystem final : public WindowSystem {
 public:
  explicit MemoryWindowSystem(Rect screen = Rect{0, 0, 240, 320}) : screen_(screen) {}
  Rect ScreenRect() const override { return screen_; }
  Rect WorkArea() const override { return screen_; }
  std::unique_ptr<Window> CreateMainWindow(const std::u16string& caption, const Rect& rect,
                                           WindowHandler* handler) override;
  // Pumps the last window created until it posts the quit message.
  int RunMessageLoop() override;
  MemoryWindow* LastWindow() const { return last_; }

 private:
  Rect screen_;
  MemoryWindow* last_ = nullptr;
};

// "Rect(l,t,r,b)" for the call records.
std::string DescribeRect(const Rect& rect);

}  // namespace tolvik
