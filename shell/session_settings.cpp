#include "shell/session_settings.h"

#include <atomic>
#include <mutex>

namespace tolvik {
namespace {
std::mutex& LoginMutex() {
  static std::mutex mutex;
  return mutex;
}
ServerRecord& LoginSlot() {
  static ServerRecord record;
  return record;
}
std::atomic<int>& ChannelSlot() {
  static std::atomic<int> channel{0};
  return channel;
}
}  // namespace

void ServerRecord::Clamp() {
  for (std::u16string* field : {&user, &password, &server, &port, &note}) {
    if (field->size() > kServerFieldMax) field->resize(kServerFieldMax);
  }
}

ServerRecord GetCurrentLoginSettings() {
  std::lock_guard<std::mutex> guard(LoginMutex());
  return LoginSlot();
}

void SetCurrentLoginSettings(const ServerRecord& record) {
  std::lock_guard<std::mutex> guard(LoginMutex());
  LoginSlot() = record;
  LoginSlot().Clamp();
}

int GetSelectedChannel() { return ChannelSlot().load(); }
void SetSelectedChannel(int channel) { ChannelSlot() = channel; }

}  // namespace tolvik
