#include "desktop/camera_ref.h"

#include "shell/status_texts.h"
#include "stream/login_source.h"

namespace tolvik {

CameraRef CameraRef::Of(const ServerRecord& login, int channel) {
  return CameraRef{login.kind, login.server, login.port, login.address,
                   login.IsDevice() ? channel : 0};
}

bool CameraRef::Names(const ServerRecord& login) const {
  return kind == login.kind && server == login.server && port == login.port &&
         address == login.address;
}

std::optional<int> FindLogin(const std::vector<ServerRecord>& logins, const CameraRef& camera) {
  for (size_t i = 0; i < logins.size(); ++i) {
    if (camera.Names(logins[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::u16string LoginName(const ServerRecord& login) {
  if (!login.note.empty() || login.kind != kLoginKindRtsp) return LoginTileName(login);
  std::u16string address = login.address;
  const size_t scheme = address.find(u"://");
  if (scheme != std::u16string::npos) address.erase(0, scheme + 3);
  const size_t at = address.find(u'@');
  const size_t slash = address.find(u'/');
  if (at != std::u16string::npos && (slash == std::u16string::npos || at < slash))
    address.erase(0, at + 1);
  return address.empty() ? LoginTileName(login) : address;
}

std::u16string CameraName(const ServerRecord& login, int channel) {
  std::u16string name = LoginName(login);
  if (login.IsDevice()) {
    std::u16string number;
    for (char c : std::to_string(channel + 1)) number += static_cast<char16_t>(c);
    name += u" \u00B7 ";
    name += Tr(u"Camera ", u"\u901A\u9053");
    name += number;
  }
  return name;
}

}  // namespace tolvik
