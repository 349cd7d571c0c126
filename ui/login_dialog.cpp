/*
 * Runs the login dialog. It shows the fields each login kind needs and fills them from the current
 * login settings. On OK it checks the typed fields, writes them to the current login settings and
 * saves them through the records before closing. OnCommand routes the kind buttons, language pair,
 * auto-connect box, History and Find cameras to handlers that change fields or write values under
 * the login settings key. FillLoginFields and ShowFieldsForKind are shared by the init, history
 * and language paths.
 */
#include "ui/login_dialog.h"

#include "platform/text_converter.h"
#include "protocol/rtsp_address.h"
#include "shell/settings.h"
#include "shell/status_texts.h"
#include "ui/history_dialog.h"
#include "ui/login_dialog_texts.h"

namespace tolvik {
namespace {
// A field of the current login settings is at most 99 characters; longer
// texts are cut when they are stored (ServerRecord::Clamp).
void SetTexts(DialogWindow& dialog, bool english) {
  // Each id in kLoginTexts gets its English or Chinese text. OnInitDialog calls this only for
  // English, so a Chinese start keeps the template's own texts.
  for (const ControlText& text : kLoginTexts) {
    dialog.SetItemText(text.id, english ? text.english : text.chinese);
  }
}

// An empty or unknown stored kind opens as a device.
int KindButton(const ServerRecord& login) {
  if (login.kind == kLoginKindRtsp) return kLoginAsRtsp;
  if (login.kind == kLoginKindOnvif) return kLoginAsOnvif;
  return kLoginAsDevice;
}

// Returns false so a Take function can refuse in one statement, and OnOk then leaves the dialog
// open.
bool Refuse(DialogWindow& dialog, const char16_t* text, int field) {
  dialog.MessageBox(text, kNoticeCaption, kMbOk | kMbIconExclamation | kMbTopmost);
  dialog.SetFocus(field);
  return false;
}

// The typed RTSP login: its address (the server field), port from it.
bool TakeRtspFields(DialogWindow& dialog, ServerRecord* login) {
  const std::u16string address = dialog.ItemText(kLoginServer);
  const std::string utf8 = WideToUtf8(address);
  if (!IsRtspAddress(utf8)) return Refuse(dialog, kInvalidServerText, kLoginServer);
  login->kind = kLoginKindRtsp;
  login->address = address;
  login->server = address;
  login->port = Utf8ToWide(HostPortOf(utf8, "554").port);
  login->transport = dialog.IsChecked(kLoginUdp) ? kLoginTransportUdp : u"";
  return true;
}

// The typed ONVIF camera: host ("onvif://" before it is dropped) and port.
bool TakeOnvifFields(DialogWindow& dialog, ServerRecord* login) {
  std::u16string host = dialog.ItemText(kLoginServer);
  while (!host.empty() && host.front() == u' ') host.erase(0, 1);
  if (host.rfind(u"onvif://", 0) == 0) host.erase(0, 8);
  while (!host.empty() && (host.back() == u'/' || host.back() == u' ')) host.pop_back();
  if (host.empty() || host.find(u' ') != std::u16string::npos)
    return Refuse(dialog, kInvalidServerText, kLoginServer);
  const std::u16string port = dialog.ItemText(kLoginPort);
  // LeadingNumber stops at the first non-digit, so only the leading number is range-checked, while
  // the field's full text is stored.
  const int number = LeadingNumber(port);
  if (port.empty() || number < 1 || number > 65535)
    return Refuse(dialog, kInvalidPortText, kLoginPort);
  login->kind = kLoginKindOnvif;
  // Address and transport belong to RTSP, so a record switched to ONVIF keeps neither.
  login->address.clear();
  login->transport.clear();
  login->server = host;
  login->port = port;
  return true;
}
}  // namespace

int CheckedKind(const DialogWindow& dialog) {
  if (dialog.IsChecked(kLoginAsRtsp)) return kLoginAsRtsp;
  if (dialog.IsChecked(kLoginAsOnvif)) return kLoginAsOnvif;
  return kLoginAsDevice;
}

void ShowFieldsForKind(DialogWindow& dialog, int kind) {
  dialog.CheckRadioButton(kLoginAsDevice, kLoginAsOnvif, kind);
  const bool rtsp = kind == kLoginAsRtsp;
  // Hidden fields keep their text. A port typed before switching to RTSP stays in the field but is
  // never read.
  dialog.ShowItem(kLoginPortLabel, !rtsp);
  dialog.ShowItem(kLoginPort, !rtsp);
  dialog.ShowItem(kLoginUdp, rtsp);
  dialog.ShowItem(kLoginFindCameras, kind == kLoginAsOnvif);
  // The labels are keyed by the kind's button id; a kind with no entry leaves the label as it was.
  for (const ControlText& label : kLoginServerLabels) {
    if (label.id == kind)
      dialog.SetItemText(kLoginServerLabel, IsEnglish() ? label.english : label.chinese);
  }
}

int LeadingNumber(const std::u16string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
  bool negative = false;
  // Only one sign is taken: "+-1" gives 0.
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  long long value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + (text[at] - u'0');
    // Clamping inside the loop keeps value from overflowing on long digit runs. "99999999999"
    // gives 2147483647, and with a minus sign -2147483647.
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -value : value);
}

bool IsAutoConnectOn() {
  // SetSettingsKey selects the key the following read uses, so it must come first.
  SetSettingsKey(kLoginSettingsKey);
  // The default "0" stays when the value is unset, so a missing value reads as off. " 1", "01" and
  // "1x" read as on; "11" and "-1" do not.
  std::u16string value = u"0";
  ReadSettingString(kRootPlayValue, value);
  return LeadingNumber(value) == 1;
}

void FillLoginFields(DialogWindow& dialog) {
  ServerRecord current = GetCurrentLoginSettings();
  // With no saved server the fields stay empty and the device kind set by OnInitDialog remains.
  if (current.server.empty()) return;
  dialog.SetItemText(kLoginUser, current.user);
  dialog.SetItemText(kLoginPassword, current.password);
  // The kind is chosen with its button, so the server field holds the
  // address or host alone.
  dialog.SetItemText(kLoginServer, current.kind == kLoginKindRtsp && !current.address.empty()
                                       ? current.address
                                       : current.server);
  dialog.SetItemText(kLoginPort, current.port);
  dialog.SetItemText(kLoginNote, current.note);
  dialog.SetCheck(kLoginUdp, current.UsesUdp());
  // This also checks the kind's button, so a record taken from History switches the kind too.
  ShowFieldsForKind(dialog, KindButton(current));
}

LoginDialog::LoginDialog(const DialogResources& instance, Window* owner, LoginRecords& records,
                         CameraSearch search)
    : RecordsDialog(instance, owner, kLoginDialogTemplate, records), search_(std::move(search)) {}

bool LoginDialog::OnCommand(DialogWindow& dialog, int id) {
  switch (id) {
    case kIdOk:
    case kLoginOk:
      OnOk(dialog);
      return true;
    case kIdCancel:
      EndDialog(kIdCancel);
      return true;
    case kLoginChinese:
    case kLoginEnglish:
      OnLanguage(dialog);
      return true;
    case kLoginAutoConnect:
      OnAutoConnect(dialog);
      return true;
    case kLoginHistory:
      OnHistory(dialog);
      return true;
    case kLoginAsDevice:
    case kLoginAsRtsp:
    case kLoginAsOnvif:
      ShowFieldsForKind(dialog, id);
      return true;
    case kLoginUdp:
      return true;
    case kLoginFindCameras:
      OnFindCameras(dialog);
      return true;
    default:
      return false;
  }
}

void LoginDialog::OnInitDialog(DialogWindow& dialog) {
  if (IsEnglish()) {
    SetTexts(dialog, true);
    dialog.CheckRadioButton(kLoginChinese, kLoginEnglish, kLoginEnglish);
  } else {
    dialog.CheckRadioButton(kLoginChinese, kLoginEnglish, kLoginChinese);
  }
  // The device kind is shown first so that a dialog without a current server still has a kind
  // checked and labelled.
  ShowFieldsForKind(dialog, kLoginAsDevice);
  FillLoginFields(dialog);
  dialog.SetCheck(kLoginAutoConnect, IsAutoConnectOn());
}

void LoginDialog::OnOk(DialogWindow& dialog) {
  // User and password are stored before any check, so a refused OK still keeps them in the current
  // settings.
  ServerRecord current = GetCurrentLoginSettings();
  current.user = dialog.ItemText(kLoginUser);
  current.password = dialog.ItemText(kLoginPassword);
  SetCurrentLoginSettings(current);

  const int kind = CheckedKind(dialog);
  if (kind != kLoginAsDevice) {
    if (kind == kLoginAsRtsp ? !TakeRtspFields(dialog, &current)
                             : !TakeOnvifFields(dialog, &current))
      return;
    current.note = dialog.ItemText(kLoginNote);
    SetCurrentLoginSettings(current);
    // The record saved is the one read back from the current settings, not the local copy. A
    // failed save keeps the dialog open with the settings already changed.
    if (!records_.SaveLogin(GetCurrentLoginSettings())) return;
    EndDialog(kIdOk);
    return;
  }

  std::u16string server = dialog.ItemText(kLoginServer);
  // A device server needs at least five characters: "abcd" is refused and "abcde" accepted.
  if (server.size() <= 4) {
    dialog.MessageBox(kInvalidServerText, kNoticeCaption, kMbOk | kMbIconExclamation | kMbTopmost);
    dialog.SetFocus(kLoginServer);
    return;
  }
  // The server is stored before the port is checked, so a refused port leaves the new server
  // current.
  current.server = server;
  SetCurrentLoginSettings(current);

  std::u16string port = dialog.ItemText(kLoginPort);
  // A port needs at least two characters: "8" and "" are refused, "80" is accepted.
  if (port.size() <= 1) {
    dialog.MessageBox(kInvalidPortText, kNoticeCaption, kMbOk | kMbIconExclamation | kMbTopmost);
    dialog.SetFocus(kLoginPort);
    return;
  }
  current.port = port;
  current.note = dialog.ItemText(kLoginNote);
  // An address typed as the server still names its kind.
  TakeKindFromServerField(&current);
  current.transport.clear();
  SetCurrentLoginSettings(current);

  if (!records_.SaveLogin(GetCurrentLoginSettings())) return;
  EndDialog(kIdOk);
}

void LoginDialog::OnLanguage(DialogWindow& dialog) {
  // The radio button has already moved, so the checked one is the new choice. IsEnglish tells
  // whether the texts already match, so a repeated click writes nothing.
  if (dialog.IsChecked(kLoginChinese)) {
    if (!IsEnglish()) return;
    SetChineseTexts();
    SetTexts(dialog, false);
    // ShowFieldsForKind reads IsEnglish, so it runs after the switch to relabel the server field
    // in the new language.
    ShowFieldsForKind(dialog, CheckedKind(dialog));
    SetSettingsKey(kLoginSettingsKey);
    // "1" means Chinese here and "2" means English.
    WriteSettingString(kLanguageValue, u"1");
  } else {
    if (IsEnglish()) return;
    SetEnglishTexts();
    SetTexts(dialog, true);
    ShowFieldsForKind(dialog, CheckedKind(dialog));
    SetSettingsKey(kLoginSettingsKey);
    WriteSettingString(kLanguageValue, u"2");
  }
}

void LoginDialog::OnAutoConnect(DialogWindow& dialog) {
  SetSettingsKey(kLoginSettingsKey);
  // Clearing the box writes "2" rather than "0"; both read as off.
  WriteSettingString(kRootPlayValue, dialog.IsChecked(kLoginAutoConnect) ? u"1" : u"2");
}

void LoginDialog::OnHistory(DialogWindow& dialog) {
  HistoryDialog history(Instance(), nullptr, records_);
  if (history.DoModal() == kIdOk) FillLoginFields(dialog);
}

void LoginDialog::OnFindCameras(DialogWindow& dialog) {
  FindCamerasDialog find(Instance(), nullptr, search_);
  // Only an OK with a pick fills the fields; the checked kind stays as it was.
  if (find.DoModal() != kIdOk) return;
  dialog.SetItemText(kLoginServer, find.Picked().host);
  dialog.SetItemText(kLoginPort, find.Picked().port);
}

}  // namespace tolvik
