#include "desktop/camera_dialog_fields.h"

#include "platform/text_converter.h"
#include "protocol/rtsp_address.h"

namespace tolvik {
namespace {

std::u16string Trimmed(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return text.substr(begin, end - begin);
}

// An ONVIF host may be typed as "onvif://HOST/".
std::u16string OnvifHost(const std::u16string& typed) {
  std::u16string host = Trimmed(typed);
  if (host.rfind(u"onvif://", 0) == 0) host.erase(0, 8);
  while (!host.empty() && host.back() == u'/') host.pop_back();
  return host;
}

bool IsPort(const std::u16string& text) {
  const std::u16string port = Trimmed(text);
  if (port.empty() || port.size() > 5) return false;
  int value = 0;
  for (char16_t c : port) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

std::u16string DefaultPort(CameraKind kind) {
  // ONVIF's web services listen on HTTP's port unless the camera says otherwise.
  return kind == CameraKind::kOnvif ? u"80" : u"";
}

CameraFields FieldsOf(const ServerRecord& login) {
  ServerRecord typed = login;
  // A device login whose server is an rtsp:// or onvif:// text names that kind.
  if (typed.IsDevice()) TakeKindFromServerField(&typed);
  CameraFields fields;
  fields.user = typed.user;
  fields.password = typed.password;
  fields.note = typed.note;
  if (typed.kind == kLoginKindRtsp) {
    fields.kind = CameraKind::kRtsp;
    fields.address = typed.address.empty() ? typed.server : typed.address;
    fields.udp = typed.UsesUdp();
    fields.subAddress = typed.subAddress;
  } else {
    fields.kind = typed.kind == kLoginKindOnvif ? CameraKind::kOnvif : CameraKind::kDevice;
    fields.host = typed.server;
    fields.port = typed.port;
  }
  return fields;
}

ServerRecord LoginOf(const CameraFields& fields, const ServerRecord& base) {
  ServerRecord login = base;
  login.user = fields.user;
  login.password = fields.password;
  login.note = fields.note;
  switch (fields.kind) {
    case CameraKind::kRtsp: {
      const std::u16string address = Trimmed(fields.address);
      login.kind = kLoginKindRtsp;
      login.address = address;
      login.server = address;
      login.port = Utf8ToWide(HostPortOf(WideToUtf8(address), "554").port);
      login.transport = fields.udp ? kLoginTransportUdp : u"";
      login.subAddress = Trimmed(fields.subAddress);
      break;
    }
    case CameraKind::kOnvif:
      login.kind = kLoginKindOnvif;
      login.server = OnvifHost(fields.host);
      login.port = Trimmed(fields.port);
      login.address.clear();
      login.transport.clear();
      login.subAddress.clear();
      break;
    case CameraKind::kDevice:
      login.kind.clear();
      login.server = Trimmed(fields.host);
      login.port = Trimmed(fields.port);
      login.address.clear();
      login.transport.clear();
      login.subAddress.clear();
      break;
  }
  login.Clamp();
  return login;
}

CameraFieldErrors CheckFields(const CameraFields& fields) {
  CameraFieldErrors errors;
  if (fields.kind == CameraKind::kRtsp) {
    if (!IsRtspAddress(WideToUtf8(Trimmed(fields.address)))) errors.address = &texts::kAddressInvalid;
    const std::u16string sub = Trimmed(fields.subAddress);
    if (!sub.empty() && !IsRtspAddress(WideToUtf8(sub))) errors.subAddress = &texts::kAddressInvalid;
    return errors;
  }
  const std::u16string host =
      fields.kind == CameraKind::kOnvif ? OnvifHost(fields.host) : Trimmed(fields.host);
  if (host.empty()) {
    errors.host = &texts::kHostEmpty;
  } else if (host.find_first_of(u" \t/") != std::u16string::npos) {
    errors.host = &texts::kHostInvalid;
  }
  if (!IsPort(fields.port)) errors.port = &texts::kPortInvalid;
  return errors;
}

std::u16string OfferedSubAddress(const CameraFields& fields) {
  if (fields.kind != CameraKind::kRtsp) return {};
  return SuggestedSubAddress(Trimmed(fields.address));
}

}  // namespace tolvik
