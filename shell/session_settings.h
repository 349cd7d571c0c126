// What every connection uses: the current login settings (one ServerRecord in
// use for the whole run) and the selected channel (0-15).
#pragma once

#include <string>

namespace tolvik {

constexpr size_t kServerFieldMax = 99;  // characters of each ServerRecord field

struct ServerRecord {
  std::u16string user;
  std::u16string password;
  std::u16string server;
  std::u16string port;
  std::u16string note;

  bool operator==(const ServerRecord&) const = default;
  // Cuts every field to 99 characters, as the field width says.
  void Clamp();
};

// A copy of the current login settings (empty at start).
ServerRecord GetCurrentLoginSettings();
void SetCurrentLoginSettings(const ServerRecord& record);

// The camera chosen in the channel box, 0 to 15 (0 at start).
int GetSelectedChannel();
void SetSelectedChannel(int channel);

}  // namespace tolvik
