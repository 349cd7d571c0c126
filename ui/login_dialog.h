// The login dialog (template 163): user name, password, server, port and note,
// the language choice and the auto-connect switch. OK saves the entry as the
// newest record and makes it the current login settings; History opens the
// history dialog.
#pragma once

#include "ui/records_dialog.h"

namespace tolvik {

// Registry values under the login settings key.
inline constexpr const char16_t* kRootPlayValue = u"_RootPlay";
inline constexpr const char16_t* kLanguageValue = u"_language";

class LoginDialog : public RecordsDialog {
 public:
  LoginDialog(const DialogResources& instance, Window* owner, LoginRecords& records);

 private:
  void OnInitDialog(DialogWindow& dialog) override;
  bool OnCommand(DialogWindow& dialog, int id) override;
  void OnOk(DialogWindow& dialog);
  void OnLanguage(DialogWindow& dialog);
  void OnAutoConnect(DialogWindow& dialog);
  void OnHistory(DialogWindow& dialog);
};

// Fills the five fields from the current login settings when its server is not empty.
void FillLoginFields(DialogWindow& dialog);

// The decimal value at the start of a text, as the handheld's _wtoi reads it
// (leading blanks, a sign, digits; 0 when there are none).
int LeadingNumber(const std::u16string& text);

// True when "_RootPlay" under the login settings key reads as 1.
bool IsAutoConnectOn();

}  // namespace tolvik
