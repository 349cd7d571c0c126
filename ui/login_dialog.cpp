#include "ui/login_dialog.h"

#include "shell/settings.h"
#include "shell/status_texts.h"
#include "ui/history_dialog.h"
#include "ui/login_dialog_texts.h"

namespace tolvik {
namespace {
// A field of the current login settings is at most 99 characters; longer
// texts are cut when they are stored (ServerRecord::Clamp).
void SetTexts(DialogWindow& dialog, bool english) {
  for (const ControlText& text : kLoginTexts) {
    dialog.SetItemText(text.id, english ? text.english : text.chinese);
  }
}
}  // namespace

int LeadingNumber(const std::u16string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  long long value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + (text[at] - u'0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -value : value);
}

bool IsAutoConnectOn() {
  SetSettingsKey(kLoginSettingsKey);
  std::u16string value = u"0";
  ReadSettingString(kRootPlayValue, value);
  return LeadingNumber(value) == 1;
}

void FillLoginFields(DialogWindow& dialog) {
  ServerRecord current = GetCurrentLoginSettings();
  if (current.server.empty()) return;
  dialog.SetItemText(kLoginUser, current.user);
  dialog.SetItemText(kLoginPassword, current.password);
  dialog.SetItemText(kLoginServer, ServerFieldText(current));
  dialog.SetItemText(kLoginPort, current.port);
  dialog.SetItemText(kLoginNote, current.note);
}

LoginDialog::LoginDialog(const DialogResources& instance, Window* owner, LoginRecords& records)
    : RecordsDialog(instance, owner, kLoginDialogTemplate, records) {}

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
    default:
      return false;
  }
}

void LoginDialog::OnInitDialog(DialogWindow& dialog) {
  FillLoginFields(dialog);
  if (IsEnglish()) {
    SetTexts(dialog, true);
    dialog.CheckRadioButton(kLoginChinese, kLoginEnglish, kLoginEnglish);
  } else {
    dialog.CheckRadioButton(kLoginChinese, kLoginEnglish, kLoginChinese);
  }
  dialog.SetCheck(kLoginAutoConnect, IsAutoConnectOn());
}

void LoginDialog::OnOk(DialogWindow& dialog) {
  ServerRecord current = GetCurrentLoginSettings();
  current.user = dialog.ItemText(kLoginUser);
  current.password = dialog.ItemText(kLoginPassword);
  SetCurrentLoginSettings(current);

  std::u16string server = dialog.ItemText(kLoginServer);
  if (server.size() <= 4) {
    dialog.MessageBox(kInvalidServerText, kNoticeCaption, kMbOk | kMbIconExclamation | kMbTopmost);
    dialog.SetFocus(kLoginServer);
    return;
  }
  current.server = server;
  SetCurrentLoginSettings(current);

  std::u16string port = dialog.ItemText(kLoginPort);
  if (port.size() <= 1) {
    dialog.MessageBox(kInvalidPortText, kNoticeCaption, kMbOk | kMbIconExclamation | kMbTopmost);
    dialog.SetFocus(kLoginPort);
    return;
  }
  current.port = port;
  current.note = dialog.ItemText(kLoginNote);
  TakeKindFromServerField(&current);
  SetCurrentLoginSettings(current);

  if (!records_.SaveLogin(GetCurrentLoginSettings())) return;
  EndDialog(kIdOk);
}

void LoginDialog::OnLanguage(DialogWindow& dialog) {
  if (dialog.IsChecked(kLoginChinese)) {
    if (!IsEnglish()) return;
    SetChineseTexts();
    SetTexts(dialog, false);
    SetSettingsKey(kLoginSettingsKey);
    WriteSettingString(kLanguageValue, u"1");
  } else {
    if (IsEnglish()) return;
    SetEnglishTexts();
    SetTexts(dialog, true);
    SetSettingsKey(kLoginSettingsKey);
    WriteSettingString(kLanguageValue, u"2");
  }
}

void LoginDialog::OnAutoConnect(DialogWindow& dialog) {
  SetSettingsKey(kLoginSettingsKey);
  WriteSettingString(kRootPlayValue, dialog.IsChecked(kLoginAutoConnect) ? u"1" : u"2");
}

void LoginDialog::OnHistory(DialogWindow& dialog) {
  HistoryDialog history(Instance(), nullptr, records_);
  if (history.DoModal() == kIdOk) FillLoginFields(dialog);
}

}  // namespace tolvik
