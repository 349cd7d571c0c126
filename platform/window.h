// The windowing interface: one top-level window with child controls (labels,
// push buttons, a drop-down list), texts, fonts, show and hide, timers, pen
// capture, message boxes, the client area as an RGB565 drawing surface, and
// messages with the handheld's numbers, sent or posted from any thread.
//
// Every operation except PostMessage, SendMessage and Surface() drawing is for
// the window's own thread (the user-interface thread). A handler receives every
// message on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/image.h"
#include "platform/message_target.h"
#include "platform/window_surface.h"

namespace tolvik {

// The platform's standard message numbers.
enum : uint32_t {
  kWmCreate = 0x0001,
  kWmDestroy = 0x0002,
  kWmSize = 0x0005,
  kWmActivate = 0x0006,
  kWmSetFocus = 0x0007,
  kWmKillFocus = 0x0008,
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmEraseBkgnd = 0x0014,
  kWmHelp = 0x0053,
  kWmCommand = 0x0111,
  kWmTimer = 0x0113,
  kWmInitMenuPopup = 0x0117,
  kWmCtlColorDlg = 0x0136,
  kWmCtlColorStatic = 0x0138,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
};

// WM_SIZE wParam: the window (or a desktop window's video area) changed size;
// the window is being minimised.
constexpr WParam kSizeRestored = 0;
constexpr WParam kSizeMinimized = 1;
// WM_ACTIVATE wParam (low word).
constexpr uint16_t kWaInactive = 0;
constexpr uint16_t kWaActive = 1;
constexpr uint16_t kWaClickActive = 2;

// WM_COMMAND notification codes (high word of wParam).
constexpr uint16_t kBnClicked = 0;
// A button held down and let go (buttons that report holding, such as the
// desktop layout's PTZ buttons over the video).
constexpr uint16_t kBnPushed = 2;
constexpr uint16_t kBnUnpushed = 3;
constexpr uint16_t kCbnSelChange = 1;
constexpr uint16_t kCbnDropDown = 7;

constexpr WParam MakeWParam(uint16_t low, uint16_t high) {
  return static_cast<WParam>(low) | (static_cast<WParam>(high) << 16);
}
constexpr uint16_t LowWord(uintptr_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
constexpr uint16_t HighWord(uintptr_t value) {
  return static_cast<uint16_t>((value >> 16) & 0xFFFF);
}
// Pen position as the pen messages carry it: x in the low 16 bits, y in the high.
constexpr LParam MakePointLParam(int x, int y) {
  return static_cast<LParam>((static_cast<uint32_t>(x) & 0xFFFF) |
                             ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

// 0x00RRGGBB.
using Colour = uint32_t;
constexpr Colour MakeColour(uint8_t r, uint8_t g, uint8_t b) {
  return (static_cast<Colour>(r) << 16) | (static_cast<Colour>(g) << 8) | b;
}
constexpr Colour kBlack = 0x000000;
constexpr Colour kWhite = 0xFFFFFF;

// WM_CTLCOLORSTATIC: wParam points to this record, lParam is the control id.
// The handler fills text and back colour and answers with a brush
// (BrushResult): the colour the control's background is filled with.
struct ControlColours {
  Colour text = kBlack;
  Colour back = kWhite;
};
constexpr LParam kBrushFlag = 0x01000000;
constexpr LParam BrushResult(Colour colour) { return kBrushFlag | static_cast<LParam>(colour); }
constexpr bool IsBrushResult(LParam result) { return (result & kBrushFlag) != 0; }
constexpr Colour BrushColour(LParam result) { return static_cast<Colour>(result & 0xFFFFFF); }

enum class ControlKind { kLabel, kButton, kComboBox };
enum class TextAlign { kLeft, kCentre, kRight };

struct Font {
  std::u16string face;
  int pixelHeight = 15;
  bool operator==(const Font&) const = default;
};

// Message box styles and answers, with the handheld's numbers.
enum : uint32_t {
  kMbOk = 0x0,
  kMbYesNo = 0x4,
  kMbIconExclamation = 0x30,
  kMbTopmost = 0x40000,
};
enum : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdYes = 6,
  kIdNo = 7,
};

// The message handler of a window (the window procedure's message map).
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  // Returns true when the message was handled, with its result in `result`;
  // false sends it to the default procedure.
  virtual bool ProcessWindowMessage(uint32_t message, WParam wParam, LParam lParam,
                                    LParam& result) = 0;
};

class Window : public MessageTarget {
 public:
  // The screen and the work area (the screen less any task bar), in pixels.
  virtual Rect ScreenRect() const = 0;
  virtual Rect WorkArea() const = 0;

  virtual void SetCaption(const std::u16string& caption) = 0;
  virtual std::u16string Caption() const = 0;
  // Places the window (outer rectangle in screen pixels); the client area is
  // the same size.
  virtual void MoveWindow(const Rect& rect) = 0;
  virtual Rect WindowRect() const = 0;
  virtual void Show(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void BringToForeground() = 0;
  virtual bool IsForeground() const = 0;
  virtual void SetFont(const Font& font) = 0;
  virtual void SetWaitCursor(bool wait) = 0;

  // Marks a rectangle of the client area (the whole of it when null) as
  // needing paint: a WM_PAINT follows when the thread is idle. While that
  // WM_PAINT runs, drawing from the window's thread is clipped to the rectangle.
  virtual void Invalidate(const Rect* rect, bool erase) = 0;

  // Child controls, addressed by id.
  virtual bool CreateControl(int id, ControlKind kind, const std::u16string& text, const Rect& rect,
                             TextAlign align) = 0;
  virtual bool HasControl(int id) const = 0;
  virtual void SetControlText(int id, const std::u16string& text) = 0;
  virtual std::u16string ControlText(int id) const = 0;
  virtual void ShowControl(int id, bool visible) = 0;
  virtual bool IsControlVisible(int id) const = 0;
  virtual void SetControlFont(int id, const Font& font) = 0;
  // A button that can be pressed (true) or is shown greyed and ignores the
  // pointer (false). Controls are created enabled.
  virtual void EnableControl(int id, bool enabled) { (void)id, (void)enabled; }
  virtual bool IsControlEnabled(int id) const {
    (void)id;
    return true;
  }
  // The hint shown while the pointer rests on a control (empty: none).
  virtual void SetControlTip(int id, const std::u16string& tip) { (void)id, (void)tip; }
  // Drop-down list items and selection (-1: none).
  virtual int AddListItem(int id, const std::u16string& text) = 0;
  // Replaces the text of item `index` (nothing when there is none).
  virtual void SetListItemText(int id, int index, const std::u16string& text) = 0;
  virtual int ListItemCount(int id) const = 0;
  virtual int ListSelection(int id) const = 0;
  virtual void SetListSelection(int id, int index) = 0;

  virtual void SetTimer(int id, int periodMs) = 0;
  virtual void KillTimer(int id) = 0;
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual bool HasCapture() const = 0;

  // A modal message box; returns kIdOk, kIdYes, kIdNo... An answer queued by
  // QueueMessageBoxAnswer is taken instead of asking.
  virtual int MessageBox(const std::u16string& text, const std::u16string& caption,
                         uint32_t style) = 0;
  virtual void QueueMessageBoxAnswer(int answer) = 0;

  // Draws one line of text with the font straight on the client area
  // (transparent background, vertically centred in the rectangle).
  virtual void DrawText(const Rect& rect, const std::u16string& text, Colour colour,
                        TextAlign align, const Font& font) = 0;
  // Draws text as DrawText does, but into a picture that is not the window's
  // (pixels: RGB565 rows of `stride` pixels; rect inside it), with the font
  // `scale` times as large: text over a picture built at device pixels for a
  // window magnified `scale` times. Window thread only; a window that cannot
  // draw text leaves the pixels as they are.
  virtual void DrawTextOnPixels(uint16_t* pixels, int stride, const Rect& rect,
                                const std::u16string& text, Colour colour, TextAlign align,
                                const Font& font, int scale) {
    (void)pixels, (void)stride, (void)rect, (void)text, (void)colour, (void)align, (void)font,
        (void)scale;
  }

  // How wide DrawText draws `text` with `font` (at scale 1), in pixels. A
  // window that cannot measure guesses from the character count.
  virtual int TextWidth(const std::u16string& text, const Font& font) const {
    int width = 0;
    for (char16_t c : text) width += c < 0x80 ? font.pixelHeight * 5 / 8 : font.pixelHeight;
    return width;
  }

  // The client area as a picture: any thread may draw; the window repaints
  // from it on its own thread.
  virtual WindowSurface& Surface() = 0;
  // Writes the window as shown (picture and controls) to a PNG file.
  virtual bool SaveScreenshot(const std::string& pngPath) = 0;

  // A person's gestures, for scripted runs: they reach the handler exactly as
  // the real ones do (a button click, a pick in a drop-down list).
  virtual void SimulateClick(int id) = 0;
  virtual void SimulateListPick(int id, int index) = 0;

  // Ends the message loop with the exit code once the queued messages ahead of it ran.
  virtual void PostQuit(int exitCode) = 0;
  // Destroys the window: the handler receives WM_DESTROY.
  virtual void Destroy() = 0;

  // Delivers the messages that other threads are waiting on in SendMessage.
  // The window's thread calls it while it waits for another thread.
  virtual void DispatchSentMessages() = 0;
  // True on the window's own thread.
  virtual bool IsWindowThread() const = 0;

  // Waits on the window's thread until `done` answers true or timeoutMs passed
  // (negative: no limit), delivering sent messages meanwhile. True when done.
  bool WaitDispatching(const std::function<bool()>& done, int timeoutMs);
};

// Creates windows and runs the message loop of the window system.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual Rect ScreenRect() const = 0;
  virtual Rect WorkArea() const = 0;
  // Creates a top-level window and delivers WM_CREATE to the handler before it
  // returns (lParam: the Window*, so the handler can build its controls); null when the window
  // cannot be created or WM_CREATE answers -1.
  virtual std::unique_ptr<Window> CreateMainWindow(const std::u16string& caption, const Rect& rect,
                                                   WindowHandler* handler) = 0;
  // Runs until PostQuit; returns the exit code.
  virtual int RunMessageLoop() = 0;
};

}  // namespace tolvik
