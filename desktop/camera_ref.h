// A camera as a layout names it: which saved login (by what tells logins
// apart in the record file: kind, server, port and RTSP address; never the
// password) and which of its cameras. A layout keeps these, so it survives
// logins being added, reordered or edited (a changed password plays on).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/session_settings.h"

namespace tolvik {

// Cameras of a device login (channels 0-15).
constexpr int kDeviceCameras = 16;

struct CameraRef {
  std::u16string kind;
  std::u16string server;
  std::u16string port;
  std::u16string address;
  int channel = 0;  // device logins: 0-15; others 0

  static CameraRef Of(const ServerRecord& login, int channel);
  bool Names(const ServerRecord& login) const;
  bool operator==(const CameraRef&) const = default;
};

// The index of the login `camera` names in `logins`, if it is there.
std::optional<int> FindLogin(const std::vector<ServerRecord>& logins, const CameraRef& camera);

// What a tile and the camera list call a camera: LoginName and, for a
// device, the camera's number from 1.
std::u16string CameraName(const ServerRecord& login, int channel);

// A saved login's name in the camera list: its note, else for an RTSP camera
// its address without the scheme and the user (two cameras of one host
// differ by their path), else its server.
std::u16string LoginName(const ServerRecord& login);

}  // namespace tolvik
