// The login dialog (template 163): what the login names (a device, an RTSP
// address or an ONVIF camera), user name, password, server, port and note,
// the language choice and the auto-connect switch. The kind decides the
// fields: a device has server and port; an RTSP login its address (the server
// field) and RTSP over TCP or UDP; an ONVIF camera its host and port, with
// "Find cameras" listing the cameras on the local network. OK saves the entry
// as the newest record and makes it the current login settings; History
// opens the history dialog.
#pragma once

#include "ui/find_cameras_dialog.h"
#include "ui/records_dialog.h"

namespace tolvik {

// Registry values under the login settings key.
inline constexpr const char16_t* kRootPlayValue = u"_RootPlay";
inline constexpr const char16_t* kLanguageValue = u"_language";

class LoginDialog : public RecordsDialog {
 public:
  // search: what "Find cameras" runs (the local network's by default).
  LoginDialog(const DialogResources& instance, Window* owner, LoginRecords& records,
              CameraSearch search = LocalNetworkCameraSearch());

 private:
  void OnInitDialog(DialogWindow& dialog) override;
  bool OnCommand(DialogWindow& dialog, int id) override;
  void OnOk(DialogWindow& dialog);
  void OnLanguage(DialogWindow& dialog);
  void OnAutoConnect(DialogWindow& dialog);
  void OnHistory(DialogWindow& dialog);
  void OnFindCameras(DialogWindow& dialog);

  CameraSearch search_;
};

// Fills the kind and the fields from the current login settings when its
// server is not empty.
void FillLoginFields(DialogWindow& dialog);
// Shows the fields the kind (kLoginAsDevice, kLoginAsRtsp or kLoginAsOnvif)
// needs and labels the server field for it.
void ShowFieldsForKind(DialogWindow& dialog, int kind);
// The kind radio button that is checked (kLoginAsDevice when none is).
int CheckedKind(const DialogWindow& dialog);

// The decimal value at the start of a text, as the handheld's _wtoi reads it
// (leading blanks, a sign, digits; 0 when there are none).
int LeadingNumber(const std::u16string& text);

// True when "_RootPlay" under the login settings key reads as 1.
bool IsAutoConnectOn();

}  // namespace tolvik
