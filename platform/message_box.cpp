/*
 * Holds the installed MessageBoxService in an atomic pointer and falls back to a default that
 * declines every box. ScriptedMessageBox records each box and answers from its queue.
 */
#include "platform/message_box.h"

namespace tolvik {
namespace {

class DecliningMessageBox : public MessageBoxService {
 public:
  int Ask(const std::u16string&, const std::u16string&, MessageBoxButtons buttons, MessageBoxIcon,
          bool) override {
    // Declining means No for a Yes/No box and Ok for an Ok box.
    return buttons == MessageBoxButtons::kYesNo ? kMessageBoxNo : kMessageBoxOk;
  }
};

std::atomic<MessageBoxService*>& Installed() {
  // A function-local static is created on first use, whatever the order of static initialisation.
  static std::atomic<MessageBoxService*> service{nullptr};
  return service;
}

}  // namespace

MessageBoxService& GetMessageBoxService() {
  static DecliningMessageBox declining;
  MessageBoxService* service = Installed().load();
  return service ? *service : declining;
}

MessageBoxService* SetMessageBoxService(MessageBoxService* service) {
  // exchange returns the previous service, so a scope can put it back.
  return Installed().exchange(service);
}

int ScriptedMessageBox::Ask(const std::u16string& caption, const std::u16string& text,
                            MessageBoxButtons buttons, MessageBoxIcon icon, bool topMost) {
  shown_.push_back(Shown{caption, text, buttons, icon, topMost});
  // Once the script is used up, every later box gets the fallback answer.
  if (answers_.empty()) return fallback_;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace tolvik
