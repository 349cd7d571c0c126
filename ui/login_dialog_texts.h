// The templates of the login dialog (163) and the history dialog (171), and
// the texts their controls show in English and in Chinese.
#pragma once

#include "platform/dialog_template.h"

namespace tolvik {

constexpr int kLoginDialogTemplate = 163;
constexpr int kHistoryDialogTemplate = 171;

// Login dialog controls.
enum : int {
  kLoginUserLabel = 1075,
  kLoginUser = 1058,  // combo box with an edit field
  kLoginPasswordLabel = 1076,
  kLoginPassword = 1060,
  kLoginServerLabel = 1077,
  kLoginServer = 1063,
  kLoginPortLabel = 1079,
  kLoginPort = 1066,
  kLoginNoteLabel = 1080,
  kLoginNote = 1081,
  kLoginOk = 1054,
  kLoginHistory = 1074,
  kLoginAutoConnect = 1061,
  kLoginChinese = 1046,
  kLoginEnglish = 1073,
};

// History dialog controls.
enum : int {
  kHistoryList = 1014,
  kHistoryOk = 1,
  kHistoryDelete = 1078,
  kHistoryCancel = 2,
  kHistoryServerLabel = 1075,
  kHistoryPortLabel = 1076,
  kHistoryUserLabel = 1077,
};

struct ControlText {
  int id;
  const char16_t* english;
  const char16_t* chinese;  // as set in code on a switch to Chinese
};

// The login dialog's texts: English, and the Chinese ones set when the user
// switches to Chinese (two ordinary spaces where the template has an
// ideographic one).
inline constexpr ControlText kLoginTexts[] = {
    {kLoginUserLabel, u"Username:", u"用户名:"}, {kLoginPasswordLabel, u"Password:", u"密  码:"},
    {kLoginServerLabel, u"Server:", u"服务器:"}, {kLoginPortLabel, u"Port:", u"端  口:"},
    {kLoginNoteLabel, u"Notes:", u"备  注:"},    {kLoginOk, u"Ok", u"确定"},
    {kLoginHistory, u"History", u"历史记录"},    {kLoginAutoConnect, u"Auto Connect", u"自动连接"},
};

// The history dialog's texts in English (Chinese: the template's).
inline constexpr ControlText kHistoryTexts[] = {
    {kHistoryServerLabel, u"Server", u"服务器"}, {kHistoryPortLabel, u"Port", u"端口"},
    {kHistoryUserLabel, u"Username", u"用户名"}, {kHistoryOk, u"Ok", u"确定"},
    {kHistoryDelete, u"Delete", u"删除"},        {kHistoryCancel, u"Cancel", u"取消"},
};

// The history list's columns: text in English and Chinese, width in pixels
// (the last one takes the screen width less 157).
struct ListColumnText {
  const char16_t* english;
  const char16_t* chinese;
  int width;  // 0: the rest of the screen
};
inline constexpr ListColumnText kHistoryColumns[] = {
    {u"Server", u"服务器", 100},
    {u"Port", u"端口", 55},
    {u"Note", u"备注", 0},
};
constexpr int kHistoryColumnsFixedWidth = 157;

// Message boxes of the login dialog.
inline constexpr const char16_t* kInvalidServerText = u"invalid Server!";
inline constexpr const char16_t* kInvalidPortText = u"invalid Port!";
inline constexpr const char16_t* kNoticeCaption = u"Notice";

DialogTemplate LoginDialogTemplate();
DialogTemplate HistoryDialogTemplate();
// Adds both templates to the program's table.
void AddLoginDialogTemplates(DialogResources& resources);

}  // namespace tolvik
