// What the camera dialog edits, apart from its widgets: the fields of one
// saved login by kind, their checks, and the way to and from the saved
// login. A device server has host and port; an RTSP camera its address (and
// RTSP over UDP); an ONVIF camera host and port. Every kind has user,
// password and note.
#pragma once

#include <string>

#include "desktop/dialog_texts.h"
#include "shell/session_settings.h"

namespace tolvik {

enum class CameraKind { kDevice, kRtsp, kOnvif };

struct CameraFields {
  CameraKind kind = CameraKind::kDevice;
  std::u16string address;  // RTSP
  std::u16string subAddress;  // RTSP, optional
  bool udp = false;        // RTSP
  std::u16string host;     // device, ONVIF
  std::u16string port;     // device, ONVIF
  std::u16string user;
  std::u16string password;
  std::u16string note;
};

// The port a new login of the kind starts with.
std::u16string DefaultPort(CameraKind kind);

// The fields of a saved login (the address of an RTSP login that was typed
// as a device's server included).
CameraFields FieldsOf(const ServerRecord& login);

// The saved login the fields describe, on top of `base` (the login being
// edited), cut to the record's field widths. Fields the kind does not use
// are left empty, so the record file holds only what the kind reads.
ServerRecord LoginOf(const CameraFields& fields, const ServerRecord& base = {});

// What is wrong with the fields the kind uses (nullptr: nothing). An empty
// note, user or password is fine.
struct CameraFieldErrors {
  const DialogText* address = nullptr;
  const DialogText* subAddress = nullptr;
  const DialogText* host = nullptr;
  const DialogText* port = nullptr;
  bool Any() const { return address || subAddress || host || port; }
};
CameraFieldErrors CheckFields(const CameraFields& fields);

// The sub-stream address to offer beside the fields' RTSP address (".../chN"
// offers ".../chN/sub"); empty when there is none to offer.
std::u16string OfferedSubAddress(const CameraFields& fields);

}  // namespace tolvik
