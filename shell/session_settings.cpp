/*
 * Keeps the process-wide login record and selected channel. It also converts between the login
 * dialog's single server field and a record's kind, server and address. The record is read and
 * replaced whole under one mutex, and is clamped on every store; the channel is a separate atomic.
 */
#include "shell/session_settings.h"

#include <algorithm>

#include <atomic>
#include <mutex>

namespace tolvik {
namespace {
// Guards LoginSlot; both are created on first use.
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

// The five text fields, kind and transport are cut to 99 characters; the two stream addresses are
// cut to 1024.
void ServerRecord::Clamp() {
  for (std::u16string* field : {&user, &password, &server, &port, &note}) {
    if (field->size() > kServerFieldMax) field->resize(kServerFieldMax);
  }
  if (kind.size() > kServerFieldMax) kind.resize(kServerFieldMax);
  if (transport.size() > kServerFieldMax) transport.resize(kServerFieldMax);
  if (address.size() > kStreamAddressFieldMax) address.resize(kStreamAddressFieldMax);
  if (subAddress.size() > kStreamAddressFieldMax) subAddress.resize(kStreamAddressFieldMax);
}

namespace {
constexpr std::u16string_view kOnvifPrefix = u"onvif://";
// Matching ignores case in one direction only: a lowercase letter in `prefix` also matches its
// upper-case form in `text`, so prefixes must be written in lowercase.
bool StartsWith(const std::u16string& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char16_t want, char16_t got) {
           return got == want || (want >= u'a' && want <= u'z' && got == want - u'a' + u'A');
         });
}
}  // namespace

void TakeKindFromServerField(ServerRecord* record) {
  // RTSP and RTSPS logins keep the whole text in both `server` and `address`.
  if (StartsWith(record->server, u"rtsp://") || StartsWith(record->server, u"rtsps://")) {
    record->kind = kLoginKindRtsp;
    record->address = record->server;
  } else if (StartsWith(record->server, kOnvifPrefix)) {
    record->kind = kLoginKindOnvif;
    record->address.clear();
    std::u16string host = record->server.substr(kOnvifPrefix.size());
    while (!host.empty() && host.back() == u'/') host.pop_back();
    record->server = host;
  } else {
    // Anything else, including a bare "onvif", is a device with no address.
    record->kind.clear();
    record->address.clear();
  }
}

std::u16string ServerFieldText(const ServerRecord& record) {
  // The prefix is added back in lowercase. An RTSP record with an empty address falls back to
  // `server`.
  if (record.kind == kLoginKindOnvif) return std::u16string(kOnvifPrefix) + record.server;
  if (record.kind == kLoginKindRtsp && !record.address.empty()) return record.address;
  return record.server;
}

ServerRecord GetCurrentLoginSettings() {
  std::lock_guard<std::mutex> guard(LoginMutex());
  // Returns a copy, so the caller's record does not change when another thread stores a new one.
  return LoginSlot();
}

void SetCurrentLoginSettings(const ServerRecord& record) {
  std::lock_guard<std::mutex> guard(LoginMutex());
  LoginSlot() = record;
  // Clamped after the assignment, so the stored record always fits the field widths.
  LoginSlot().Clamp();
}

std::u16string SuggestedSubAddress(const std::u16string& address) {
  const size_t slash = address.rfind(u'/');
  if (slash == std::u16string::npos || address.find(u"://") == std::u16string::npos ||
      slash < address.find(u"://") + 3)
    return {};
  const std::u16string_view last = std::u16string_view(address).substr(slash + 1);
  if (last.size() < 3 || last.substr(0, 2) != u"ch") return {};
  for (char16_t c : last.substr(2)) {
    if (c < u'0' || c > u'9') return {};
  }
  return address + u"/sub";
}

int GetSelectedChannel() { return ChannelSlot().load(); }
void SetSelectedChannel(int channel) { ChannelSlot() = channel; }

}  // namespace tolvik
