// WS-Discovery: one multicast Probe for ONVIF network video transmitters
// (239.255.255.250:3702) and the device service addresses of the cameras
// that answer within the time-out. Blocking: call it from a worker thread.
#pragma once

#include <string>
#include <vector>

namespace tolvik {

// interface_address: the IPv4 address of the interface to probe on (empty:
// the system's choice). Addresses come back once each, in answer order.
std::vector<std::string> ProbeCameras(int timeout_ms, const std::string& interface_address = "");

// The Probe message (exposed for tests): a fresh message id each call.
std::string DiscoveryProbeMessage();

}  // namespace tolvik
