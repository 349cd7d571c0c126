// The message box seam: a modal question or notice to the user.
//
// Callers go through GetMessageBoxService(). A window-system realisation
// installs itself with SetMessageBoxService(); until one is installed the
// process answers every box as declined (kMessageBoxNo for Yes/No, kMessageBoxOk
// for an Ok box) without showing anything, so headless runs never block.
// Tests install a ScriptedMessageBox, which records each box and answers from a
// script. Boxes are shown on the user-interface thread only.
#pragma once

#include <atomic>
#include <deque>
#include <string>
#include <vector>

namespace tolvik {

enum class MessageBoxButtons { kOk, kYesNo };
enum class MessageBoxIcon { kNone, kExclamation, kQuestion };

// Answers, numbered as the handheld's dialog results.
enum MessageBoxAnswer : int {
  kMessageBoxOk = 1,
  kMessageBoxCancel = 2,
  kMessageBoxYes = 6,
  kMessageBoxNo = 7
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box modally and returns the answer. `topMost` keeps the box
  // above every other window.
  virtual int Ask(const std::u16string& caption, const std::u16string& text,
                  MessageBoxButtons buttons, MessageBoxIcon icon = MessageBoxIcon::kNone,
                  bool topMost = false) = 0;
};

// The installed service, or the declining default.
MessageBoxService& GetMessageBoxService();
// Installs `service` (not owned; nullptr restores the default). Returns the
// previously installed one (nullptr for the default).
MessageBoxService* SetMessageBoxService(MessageBoxService* service);

// A fake for tests: answers from a script (then `fallback`) and remembers every box.
class ScriptedMessageBox : public MessageBoxService {
 public:
  struct Shown {
    std::u16string caption;
    std::u16string text;
    MessageBoxButtons buttons;
    MessageBoxIcon icon;
    bool topMost;
  };

  explicit ScriptedMessageBox(std::deque<int> answers = {}, int fallback = kMessageBoxNo)
      : answers_(std::move(answers)), fallback_(fallback) {}

  int Ask(const std::u16string& caption, const std::u16string& text, MessageBoxButtons buttons,
          MessageBoxIcon icon, bool topMost) override;

  void Answer(int answer) { answers_.push_back(answer); }
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::deque<int> answers_;
  int fallback_;
  std::vector<Shown> shown_;
};

// Installs a service for the life of a scope (tests).
class ScopedMessageBoxService {
 public:
  explicit ScopedMessageBoxService(MessageBoxService* service)
      : previous_(SetMessageBoxService(service)) {}
  ~ScopedMessageBoxService() { SetMessageBoxService(previous_); }
  ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
  ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;

 private:
  MessageBoxService* previous_;
};

}  // namespace tolvik
