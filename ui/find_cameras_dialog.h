// The "Find cameras" dialog (template 172): asks the local network for ONVIF
// cameras (a WS-Discovery probe) on a worker thread, lists each camera's host
// and port as the answers give them, and hands the one picked with OK back to
// the login dialog. The window never waits for the network: the search runs
// on its own thread and the dialog looks for its result on a timer; closing
// the dialog early leaves the search to finish by itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_modal.h"

namespace tolvik {

struct FoundCamera {
  std::u16string host;
  std::u16string port;
  bool operator==(const FoundCamera&) const = default;
};

// A blocking search that answers device service addresses
// ("http://HOST[:PORT]/..."); run on a worker thread.
using CameraSearch = std::function<std::vector<std::string>()>;

// The probe on the local network, waiting two seconds for answers.
CameraSearch LocalNetworkCameraSearch();

// Host and port (80 when the address names none) of each address, once each,
// in order; addresses that are not http:// or https:// ones are left out
// (https: port 443 by default).
std::vector<FoundCamera> CamerasFromServiceAddresses(const std::vector<std::string>& addresses);

// How often the dialog looks for the search's result.
constexpr int kFindPollMs = 100;
constexpr int kFindTimerId = 1;

class FindCamerasDialog : public ModalDialog {
 public:
  FindCamerasDialog(const DialogResources& instance, Window* owner, CameraSearch search);

  bool ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam, LParam lParam,
                            LParam& result) override;
  // The camera picked with OK (empty host otherwise).
  const FoundCamera& Picked() const { return picked_; }

 protected:
  int FullScreenFailureResult() const override { return kIdCancel; }

 private:
  struct Search;
  void Start(DialogWindow& dialog);
  void ShowResult(DialogWindow& dialog);

  CameraSearch search_;
  std::shared_ptr<Search> running_;
  std::vector<FoundCamera> found_;
  FoundCamera picked_;
};

}  // namespace tolvik
