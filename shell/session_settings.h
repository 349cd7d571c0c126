// What every connection uses: the current login settings (one ServerRecord in
// use for the whole run) and the selected channel (0-15).
#pragma once

#include <string>

namespace tolvik {

constexpr size_t kServerFieldMax = 99;  // characters of each ServerRecord field
constexpr size_t kStreamAddressFieldMax = 1024;  // characters of an RTSP address

// What a login names. Device logins are the ones without a kind attribute in
// the record file, so files of older builds read unchanged.
inline constexpr char16_t kLoginKindRtsp[] = u"rtsp";
inline constexpr char16_t kLoginKindOnvif[] = u"onvif";
// The RTSP transport of an RTSP login when it is not TCP.
inline constexpr char16_t kLoginTransportUdp[] = u"udp";

struct ServerRecord {
  std::u16string user;
  std::u16string password;
  std::u16string server;
  std::u16string port;
  std::u16string note;
  std::u16string kind;     // empty: a device; kLoginKindRtsp or kLoginKindOnvif
  std::u16string address;  // the RTSP address of an RTSP login
  std::u16string transport;  // empty: TCP; kLoginTransportUdp for RTSP over UDP
  std::u16string subAddress;  // an RTSP login's sub-stream address; empty: none

  bool IsDevice() const { return kind.empty(); }
  bool UsesUdp() const { return transport == kLoginTransportUdp; }
  bool operator==(const ServerRecord&) const = default;
  // Cuts every field to 99 characters, as the field width says (the RTSP
  // address to 1024).
  void Clamp();
};

// The login dialog has one server field for every kind: "rtsp://..." names
// an RTSP address (kept whole in `address`), "onvif://HOST" an ONVIF camera
// at HOST; anything else a device. ServerFieldText is the reverse.
void TakeKindFromServerField(ServerRecord* record);

// The sub-stream address a camera that names its streams /chN and
// /chN/sub would have beside `address` (".../chN" with nothing after it);
// empty for any other address.
std::u16string SuggestedSubAddress(const std::u16string& address);
std::u16string ServerFieldText(const ServerRecord& record);

// A copy of the current login settings (empty at start).
ServerRecord GetCurrentLoginSettings();
void SetCurrentLoginSettings(const ServerRecord& record);

// The camera chosen in the channel box, 0 to 15 (0 at start).
int GetSelectedChannel();
void SetSelectedChannel(int channel);

}  // namespace tolvik
