/*
 * Provides an in-memory window and window system for tests and scripted runs. Nothing is shown;
 * operations a test may want to check append a text line to a call log, read back through Calls
 * and Called. Messages from other threads wait in a sent queue and a posted queue. Pump, run on
 * the window thread, drains both queues and then delivers at most one WM_PAINT, with the surface
 * clipped to the union of the rectangles invalidated since the last paint. Controls, timers,
 * capture and message-box answers are plain state under one mutex. Helpers such as Click,
 * PickListItem and FireTimer deliver straight to the handler, and RunMessageLoop pumps the last
 * created window until PostQuit.
 */
#include "platform/window_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/text_converter.h"

namespace tolvik {

// Text form for the call log: left,top,right,bottom.
std::string DescribeRect(const Rect& rect) {
  return "Rect(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom) + ")";
}

// The constructing thread counts as the window's thread; the surface has the screen's size but is
// at least 240 by 320, e.g. a 200x400 screen gives a 240x400 surface.
MemoryWindow::MemoryWindow(const std::u16string& caption, const Rect& rect, WindowHandler* handler,
                           const Rect& screen)
    : handler_(handler),
      screen_(screen),
      thread_(std::this_thread::get_id()),
      caption_(caption),
      rect_(rect),
      surface_(screen.Width() > 240 ? screen.Width() : 240,
               screen.Height() > 320 ? screen.Height() : 320) {}

MemoryWindow::~MemoryWindow() {
  sent_.Close();
  posted_.Close();
}

void MemoryWindow::Record(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(line);
}

bool MemoryWindow::PostMessage(uint32_t message, WParam wParam, LParam lParam) {
  return posted_.Post({message, wParam, lParam});
}

LParam MemoryWindow::SendMessage(uint32_t message, WParam wParam, LParam lParam) {
  // On the window's thread the message is delivered at once; waiting in the sent queue would never
  // end, since only this thread dispatches it.
  if (IsWindowThread()) return Deliver(message, wParam, lParam);
  LParam result = 0;
  sent_.SendAndWait(message, wParam, lParam, result, nullptr);
  return result;
}

LParam MemoryWindow::Deliver(uint32_t message, WParam wParam, LParam lParam) {
  if (message == kWmPaint) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing the flag before the handler runs lets an Invalidate made during the paint start a
    // new rectangle and a new pending paint for the next Pump.
    paintPending_ = false;
  }
  LParam result = 0;
  if (handler_ && handler_->ProcessWindowMessage(message, wParam, lParam, result)) return result;
  return DefaultProc(message, wParam, lParam);
}

LParam MemoryWindow::DefaultProc(uint32_t message, WParam, LParam) {
  // Only WM_CLOSE has a default action here, destroying the window so the handler gets WM_DESTROY;
  // every other message answers 0.
  if (message == kWmClose) Destroy();
  return 0;
}

void MemoryWindow::SetCaption(const std::u16string& caption) {
  std::lock_guard<std::mutex> lock(mutex_);
  caption_ = caption;
}

std::u16string MemoryWindow::Caption() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return caption_;
}

void MemoryWindow::MoveWindow(const Rect& rect) {
  // Record takes mutex_ itself, and std::mutex is not recursive, so logging happens before the
  // lock is taken here.
  Record("MoveWindow " + DescribeRect(rect));
  std::lock_guard<std::mutex> lock(mutex_);
  rect_ = rect;
}

Rect MemoryWindow::WindowRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rect_;
}

void MemoryWindow::Show(bool visible) {
  Record(visible ? "Show" : "Hide");
  std::lock_guard<std::mutex> lock(mutex_);
  visible_ = visible;
}

bool MemoryWindow::IsVisible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return visible_;
}

void MemoryWindow::BringToForeground() {
  Record("BringToForeground");
  std::lock_guard<std::mutex> lock(mutex_);
  foreground_ = true;
}

bool MemoryWindow::IsForeground() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return foreground_;
}

void MemoryWindow::SetFont(const Font& font) {
  std::lock_guard<std::mutex> lock(mutex_);
  font_ = font;
}

void MemoryWindow::SetWaitCursor(bool wait) { Record(wait ? "WaitCursor on" : "WaitCursor off"); }

void MemoryWindow::Invalidate(const Rect* rect, bool erase) {
  Record("Invalidate " + (rect ? DescribeRect(*rect) : std::string("all")) +
         (erase ? " erase" : ""));
  std::lock_guard<std::mutex> lock(mutex_);
  // A null rectangle means the whole surface.
  Rect wanted = rect ? *rect : Rect{0, 0, surface_.Width(), surface_.Height()};
  // Pending rectangles grow into their bounding box: (0,0,10,10) and then (20,20,30,30) give
  // (0,0,30,30).
  if (!paintPending_) {
    paintRect_ = wanted;
  } else {
    paintRect_.left = std::min(paintRect_.left, wanted.left);
    paintRect_.top = std::min(paintRect_.top, wanted.top);
    paintRect_.right = std::max(paintRect_.right, wanted.right);
    paintRect_.bottom = std::max(paintRect_.bottom, wanted.bottom);
  }
  paintPending_ = true;
}

bool MemoryWindow::PaintPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paintPending_;
}

bool MemoryWindow::CreateControl(int id, ControlKind kind, const std::u16string& text,
                                 const Rect& rect, TextAlign align) {
  Record("CreateControl " + std::to_string(id) + " " + WideToUtf8(text) + " " + DescribeRect(rect));
  std::lock_guard<std::mutex> lock(mutex_);
  // A duplicate id is refused and the first control kept, though the attempt is already logged.
  if (controls_.count(id)) return false;
  Control control;
  control.kind = kind;
  control.text = text;
  control.rect = rect;
  control.align = align;
  controls_[id] = control;
  return true;
}

bool MemoryWindow::HasControl(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controls_.count(id) != 0;
}

void MemoryWindow::SetControlText(int id, const std::u16string& text) {
  Record("SetControlText " + std::to_string(id) + " " + WideToUtf8(text));
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.text = text;
}

std::u16string MemoryWindow::ControlText(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  return it == controls_.end() ? std::u16string() : it->second.text;
}

void MemoryWindow::ShowControl(int id, bool visible) {
  Record((visible ? "ShowControl " : "HideControl ") + std::to_string(id));
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.visible = visible;
}

bool MemoryWindow::IsControlVisible(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.visible;
}

void MemoryWindow::EnableControl(int id, bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.enabled = enabled;
}

bool MemoryWindow::IsControlEnabled(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.enabled;
}

void MemoryWindow::SetControlTip(int id, const std::u16string& tip) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.tip = tip;
}

void MemoryWindow::SetControlFont(int id, const Font& font) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  if (it != controls_.end()) it->second.font = font;
}

int MemoryWindow::AddListItem(int id, const std::u16string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  if (it == controls_.end()) return -1;
  it->second.items.push_back(text);
  // Items are appended, so the new item's index is the count less one; a missing control gives -1.
  return static_cast<int>(it->second.items.size()) - 1;
}

void MemoryWindow::SetListItemText(int id, int index, const std::u16string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  if (it == controls_.end() || index < 0 || index >= static_cast<int>(it->second.items.size())) {
    return;
  }
  it->second.items[static_cast<size_t>(index)] = text;
}

int MemoryWindow::ListItemCount(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  return it == controls_.end() ? 0 : static_cast<int>(it->second.items.size());
}

int MemoryWindow::ListSelection(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  return it == controls_.end() ? -1 : it->second.selection;
}

void MemoryWindow::SetListSelection(int id, int index) {
  Record("SetListSelection " + std::to_string(id) + " " + std::to_string(index));
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  // An out-of-range index, -1 included, clears the selection.
  it->second.selection =
      index >= 0 && index < static_cast<int>(it->second.items.size()) ? index : -1;
}

void MemoryWindow::SetTimer(int id, int periodMs) {
  Record("SetTimer " + std::to_string(id) + " " + std::to_string(periodMs));
  std::lock_guard<std::mutex> lock(mutex_);
  timers_[id] = periodMs;
}

void MemoryWindow::KillTimer(int id) {
  Record("KillTimer " + std::to_string(id));
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(id);
}

void MemoryWindow::SetCapture() {
  Record("SetCapture");
  std::lock_guard<std::mutex> lock(mutex_);
  capture_ = true;
}

void MemoryWindow::ReleaseCapture() {
  Record("ReleaseCapture");
  std::lock_guard<std::mutex> lock(mutex_);
  capture_ = false;
}

bool MemoryWindow::HasCapture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capture_;
}

int MemoryWindow::MessageBox(const std::u16string& text, const std::u16string& caption,
                             uint32_t style) {
  Record("MessageBox " + WideToUtf8(caption) + ": " + WideToUtf8(text));
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the low four style bits, the button set, are compared, so kMbYesNo with
  // kMbIconExclamation (0x34) still defaults to No; queued answers are used first in, first out.
  int answer = (style & 0xF) == kMbYesNo ? kIdNo : kIdOk;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.erase(answers_.begin());
  }
  boxes_.push_back(Box{text, caption, style, answer});
  return answer;
}

void MemoryWindow::QueueMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

void MemoryWindow::DrawText(const Rect& rect, const std::u16string& text, Colour colour, TextAlign,
                            const Font&) {
  char buffer[16];
  // The colour is logged as six hex digits.
  snprintf(buffer, sizeof buffer, "%06X", static_cast<unsigned>(colour));
  Record("DrawText " + DescribeRect(rect) + " " + buffer + " " + WideToUtf8(text));
}

bool MemoryWindow::SaveScreenshot(const std::string& pngPath) {
  Record("SaveScreenshot " + pngPath);
  // No file is written; the call is only logged and reports failure.
  return false;
}

void MemoryWindow::PostQuit(int exitCode) {
  Record("PostQuit " + std::to_string(exitCode));
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first exit code is kept; later calls are logged but do not change it.
  if (!quitPosted_) exitCode_ = exitCode;
  quitPosted_ = true;
}

void MemoryWindow::Destroy() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the flag under the lock means WM_DESTROY is delivered once however often Destroy is
    // reached; the lock is released before Deliver, so the handler can call back into the window.
    if (destroyed_) return;
    destroyed_ = true;
  }
  Record("Destroy");
  Deliver(kWmDestroy, 0, 0);
}

void MemoryWindow::DispatchSentMessages() {
  // Runs the queued sends on the calling thread, which must be the window's thread, since Deliver
  // calls the handler directly.
  sent_.Dispatch([this](uint32_t m, WParam w, LParam l) { return Deliver(m, w, l); });
}

bool MemoryWindow::IsWindowThread() const { return std::this_thread::get_id() == thread_; }

int MemoryWindow::Pump() {
  int delivered = 0;
  // Repeats until a whole pass delivers nothing, because handlers may post or send more messages;
  // each DispatchSentMessages call counts as one, however many messages it ran.
  for (;;) {
    int before = delivered;
    while (sent_.HasPending()) {
      DispatchSentMessages();
      ++delivered;
    }
    PostedMessageQueue::Message message;
    while (posted_.Take(message)) {
      Deliver(message.message, message.wParam, message.lParam);
      ++delivered;
    }
    if (delivered == before) break;
  }
  // One paint per pass: a handler that leaves part of the window invalid gets
  // its next WM_PAINT on the next pass, as on the handheld when idle.
  if (PaintPending()) {
    Rect clip;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      clip = paintRect_;
    }
    // The clip holds only while WM_PAINT runs, so the handler's own drawing stays inside the
    // invalid rectangle and later drawing is not clipped.
    surface_.SetPaintClip(&clip);
    Deliver(kWmPaint, 0, 0);
    surface_.SetPaintClip(nullptr);
    ++delivered;
  }
  return delivered;
}

// Timers never fire by themselves: a test fires one by id, whether or not SetTimer set it.
void MemoryWindow::FireTimer(int id) { Deliver(kWmTimer, static_cast<WParam>(id), 0); }

void MemoryWindow::Click(int id) {
  // A greyed button ignores the pointer.
  if (!IsControlEnabled(id) && HasControl(id)) return;
  Deliver(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnClicked), 0);
}

void MemoryWindow::PickListItem(int id, int index) {
  // Follows a real pick: drop-down notice, then the new selection, then the change notice. An
  // out-of-range index keeps the old selection, but both notices are still sent.
  Deliver(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kCbnDropDown), 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = controls_.find(id);
    if (it != controls_.end() && index >= 0 && index < static_cast<int>(it->second.items.size())) {
      it->second.selection = index;
    }
  }
  Deliver(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kCbnSelChange), 0);
}

void MemoryWindow::PenDown(int x, int y) { Deliver(kWmLButtonDown, 0, MakePointLParam(x, y)); }
void MemoryWindow::PenUp(int x, int y) { Deliver(kWmLButtonUp, 0, MakePointLParam(x, y)); }

std::vector<std::string> MemoryWindow::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void MemoryWindow::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

bool MemoryWindow::Called(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& line : calls_) {
    // rfind from position 0 is a starts-with test.
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

std::map<int, int> MemoryWindow::Timers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_;
}

MemoryWindow::Control MemoryWindow::ControlState(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = controls_.find(id);
  return it == controls_.end() ? Control{} : it->second;
}

std::vector<MemoryWindow::Box> MemoryWindow::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

MemoryWindow::Colours MemoryWindow::LabelColours(int id) {
  ControlColours colours;
  // Asks the handler as a real window would, with the record's address in wParam; an answer
  // without the brush flag reports white as the fill.
  LParam brush = Deliver(kWmCtlColorStatic, reinterpret_cast<WParam>(&colours), id);
  return Colours{colours.text, colours.back, IsBrushResult(brush) ? BrushColour(brush) : kWhite};
}

std::unique_ptr<Window> MemoryWindowSystem::CreateMainWindow(const std::u16string& caption,
                                                             const Rect& rect,
                                                             WindowHandler* handler) {
  auto window = std::make_unique<MemoryWindow>(caption, rect, handler, screen_);
  // last_ is set before WM_CREATE, so the handler's work and RunMessageLoop see this window.
  last_ = window.get();
  LParam result = 0;
  // Creation fails only when the handler handles WM_CREATE and answers -1; the window is then
  // freed and last_ cleared.
  if (handler &&
      handler->ProcessWindowMessage(kWmCreate, 0, reinterpret_cast<LParam>(window.get()), result) &&
      result == -1) {
    last_ = nullptr;
    return nullptr;
  }
  return window;
}

int MemoryWindowSystem::RunMessageLoop() {
  // No window gives exit code 1; otherwise only the last created window is pumped, polling each
  // millisecond until PostQuit.
  if (!last_) return 1;
  while (!last_->QuitPosted()) {
    last_->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return last_->ExitCode();
}

}  // namespace tolvik
