/*
 * Runs a camera search on a detached worker thread and shows its answers in the dialog's list. On
 * init the dialog sets up its columns and texts, gives the thread a fresh shared Search state and
 * starts a poll timer. Each tick, ShowResult checks the done flag under the mutex; once it is set,
 * the timer is stopped, the addresses become unique host and port rows, and the first row is
 * selected. OK copies the selected row into picked_ and ends with kIdOk, or ends with kIdCancel
 * when no valid row is selected.
 */
#include "ui/find_cameras_dialog.h"

#include <mutex>
#include <thread>

#include "onvif/ws_discovery.h"
#include "platform/text_converter.h"
#include "protocol/rtsp_address.h"
#include "shell/status_texts.h"
#include "ui/login_dialog_texts.h"

namespace tolvik {

namespace {
constexpr int kProbeWaitMs = 2000;
constexpr int kRowHeight = 16;

// Index 0 holds the English text and index 1 the Chinese one.
const char16_t* InLanguage(const char16_t* const (&texts)[2]) {
  return IsEnglish() ? texts[0] : texts[1];
}
}  // namespace

// Shared by the dialog and the search thread, which may outlive the dialog.
struct FindCamerasDialog::Search {
  std::mutex mutex;
  bool done = false;
  std::vector<std::string> addresses;
};

CameraSearch LocalNetworkCameraSearch() {
  return [] { return ProbeCameras(kProbeWaitMs); };
}

std::vector<FoundCamera> CamerasFromServiceAddresses(const std::vector<std::string>& addresses) {
  std::vector<FoundCamera> cameras;
  for (const std::string& address : addresses) {
    // rfind with position 0 only tests whether the address starts with the prefix, without
    // searching the rest of it.
    const bool https = address.rfind("https://", 0) == 0;
    if (!https && address.rfind("http://", 0) != 0) continue;
    const AddressHostPort where = HostPortOf(address, https ? "443" : "80");
    if (where.host.empty()) continue;
    FoundCamera camera{Utf8ToWide(where.host), Utf8ToWide(where.port)};
    bool known = false;
    // Two cameras are duplicates only when both host and port match, so one host on two ports
    // gives two rows; the first one seen keeps its place.
    for (const FoundCamera& c : cameras) known = known || c == camera;
    if (!known) cameras.push_back(std::move(camera));
  }
  return cameras;
}

FindCamerasDialog::FindCamerasDialog(const DialogResources& instance, Window* owner,
                                     CameraSearch search)
    : ModalDialog(instance, owner, kFindCamerasDialogTemplate), search_(std::move(search)) {}

bool FindCamerasDialog::ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam,
                                             LParam lParam, LParam& result) {
  if (message == kWmInitDialog) {
    // The base handling runs first; if it has already ended the dialog, no search is started.
    ModalDialog::ProcessDialogMessage(dialog, message, wParam, lParam, result);
    if (!dialog.HasEnded()) Start(dialog);
    return true;
  }
  if (message == kWmTimer && static_cast<int>(wParam) == kFindTimerId) {
    ShowResult(dialog);
    return true;
  }
  if (message == kWmCommand && LowWord(wParam) == kFindOk) {
    const int row = dialog.ListSelection(kFindList);
    // The bounds check also covers OK pressed before any result has arrived, while found_ is still
    // empty: the dialog then ends with kIdCancel.
    if (row >= 0 && row < static_cast<int>(found_.size())) {
      picked_ = found_[row];
      EndDialog(kIdOk);
    } else {
      EndDialog(kIdCancel);
    }
    return true;
  }
  return ModalDialog::ProcessDialogMessage(dialog, message, wParam, lParam, result);
}

void FindCamerasDialog::Start(DialogWindow& dialog) {
  const bool english = IsEnglish();
  const Rect screen = dialog.ScreenRect();
  dialog.ListSetStyle(kFindList, true, true);
  dialog.ListSetRowHeight(kFindList, kRowHeight);
  int fixed = 0;
  // Columns with width 0 add nothing here and take the rest of the screen width; for example, 240
  // minus fixed widths totalling 120 leaves 120.
  for (const ListColumnText& column : kFindColumns) fixed += column.width;
  int index = 0;
  for (const ListColumnText& column : kFindColumns) {
    dialog.ListInsertColumn(kFindList, index++, english ? column.english : column.chinese,
                            column.width ? column.width : screen.Width() - fixed,
                            TextAlign::kLeft);
  }
  for (const ControlText& text : kFindTexts)
    dialog.SetItemText(text.id, english ? text.english : text.chinese);
  dialog.SetItemText(kFindStatus, InLanguage(kFindSearchingText));

  // The thread captures copies of search_ and running_, never the dialog itself, so the shared
  // state outlives a dialog closed early.
  running_ = std::make_shared<Search>();
  std::thread([search = search_, state = running_] {
    // An empty search function counts as a search that found nothing, which ends in the "none"
    // text.
    std::vector<std::string> addresses = search ? search() : std::vector<std::string>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    state->addresses = std::move(addresses);
    state->done = true;
  }).detach();
  dialog.SetTimer(kFindTimerId, kFindPollMs);
}

void FindCamerasDialog::ShowResult(DialogWindow& dialog) {
  std::vector<std::string> addresses;
  {
    std::lock_guard<std::mutex> guard(running_->mutex);
    // While the search is running the timer stays armed and this check repeats every kFindPollMs.
    if (!running_->done) return;
    addresses = running_->addresses;
  }
  // The timer is stopped before the list is filled, so the rows are added only once.
  dialog.KillTimer(kFindTimerId);
  found_ = CamerasFromServiceAddresses(addresses);
  int row = 0;
  for (const FoundCamera& camera : found_) {
    const int at = dialog.ListInsertRow(kFindList, row++, camera.host);
    // The port goes into column 1 only when the row insert succeeded, which a non-negative index
    // shows.
    if (at >= 0) dialog.ListSetCell(kFindList, at, 1, camera.port);
  }
  if (found_.empty()) {
    dialog.SetItemText(kFindStatus, InLanguage(kFindNoneText));
    return;
  }
  dialog.SetItemText(kFindStatus,
                     InLanguage(kFindFoundText) + Utf8ToWide(std::to_string(found_.size())));
  // Selecting the first row lets OK take it without the user having to choose one.
  dialog.ListSelectRow(kFindList, 0);
}

}  // namespace tolvik
