// The dialog side of the windowing interface on Qt 6 Widgets: a QDialog with
// real widgets placed from the template (dialog units mapped to the handheld's
// pixels, then the window zoom), the handheld's full-screen form as a title
// strip with the caption and a Done button, and a report list as a table with
// full-row selection.
#pragma once

#include <vector>

#include "platform/dialog.h"

namespace tolvik {

struct QtDialogOptions {
  int zoom = 1;
  Rect screen{0, 0, 240, 320};  // what a full-screen dialog fills (before zoom)
  // No person to answer: a dialog still open when its queued steps ran out
  // ends with Cancel (2) instead of waiting.
  bool headless = false;
  // Opened from the desktop layout: the title strip takes the dark colours
  // of its bars and buttons instead of the handheld's navy blue.
  bool desktop = false;
};

class QtDialogWindow;

class QtDialogSystem final : public DialogSystem {
 public:
  explicit QtDialogSystem(const QtDialogOptions& options) : options_(options) {}
  int RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler,
               Window* owner) override;
  DialogWindow* ActiveDialog() override;
  // QDesktopServices; a headless run only remembers the request.
  bool OpenDocument(const std::string& path) override;
  const QtDialogOptions& Options() const { return options_; }
  // Dialogs that a headless run had to cancel because nothing answered them.
  int Unfinished() const { return unfinished_; }

 private:
  QtDialogOptions options_;
  std::vector<QtDialogWindow*> open_;
  int unfinished_ = 0;
};

// The title strip's height in the handheld's pixels.
constexpr int kDialogTitleStripHeight = 26;

}  // namespace tolvik
