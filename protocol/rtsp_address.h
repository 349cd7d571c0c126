// RTSP addresses: credentials put in from a login's fields, and passwords
// hidden for logs, events and traces.
#pragma once

#include <string>

namespace tolvik {

// "rtsp://user:pass@host/..." -> "rtsp://user:***@host/..."; addresses
// without a password come back unchanged.
std::string MaskAddressPassword(const std::string& address);

// Puts user and password (percent-encoded) into an rtsp:// address that has
// none; an address that has its own, or an empty user, is kept as it is.
std::string AddressWithCredentials(const std::string& address, const std::string& user,
                                   const std::string& password);

// An address split into the address without its credentials and the user
// and password (percent-decoded), for clients that take them apart.
struct AddressCredentials {
  std::string address;
  std::string user;
  std::string password;
};
AddressCredentials SplitAddressCredentials(const std::string& address);

// The host and port of any "scheme://[user[:pass]@]host[:port]/..." address
// (IPv6 hosts keep their brackets); `defaultPort` when it names none or a
// port that is not digits. Empty host when the text is no such address.
struct AddressHostPort {
  std::string host;
  std::string port;
};
AddressHostPort HostPortOf(const std::string& address, const std::string& defaultPort);

// True for rtsp:// and rtsps:// addresses with a host.
bool IsRtspAddress(const std::string& address);

}  // namespace tolvik
