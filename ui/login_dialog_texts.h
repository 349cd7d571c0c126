// The templates of the login dialog (163) and the history dialog (171), and
// the texts their controls show in English and in Chinese.
#pragma once

#include "platform/dialog_template.h"

namespace tolvik {

constexpr int kLoginDialogTemplate = 163;
constexpr int kHistoryDialogTemplate = 171;
constexpr int kFindCamerasDialogTemplate = 172;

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
  // What the login names: a device, an RTSP address or an ONVIF camera.
  kLoginAsDevice = 1090,
  kLoginAsRtsp = 1091,
  kLoginAsOnvif = 1092,
  kLoginUdp = 1093,          // RTSP logins: RTSP over UDP instead of TCP
  kLoginFindCameras = 1094,  // ONVIF logins: the cameras WS-Discovery finds
};

// "Find cameras" dialog controls.
enum : int {
  kFindStatus = 1100,
  kFindList = 1101,
  kFindOk = 1,
  kFindCancel = 2,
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

// A list's column: text in English and Chinese, width in pixels.
struct ListColumnText {
  const char16_t* english;
  const char16_t* chinese;
  int width;  // 0: the rest of the screen
};
// The login dialog's texts: English, and the Chinese ones set when the user
// switches to Chinese (two ordinary spaces where the template has an
// ideographic one).
inline constexpr ControlText kLoginTexts[] = {
    {kLoginUserLabel, u"Username:", u"用户名:"}, {kLoginPasswordLabel, u"Password:", u"密  码:"},
    {kLoginServerLabel, u"Server:", u"服务器:"}, {kLoginPortLabel, u"Port:", u"端  口:"},
    {kLoginNoteLabel, u"Notes:", u"备  注:"},    {kLoginOk, u"Ok", u"确定"},
    {kLoginHistory, u"History", u"历史记录"},    {kLoginAutoConnect, u"Auto Connect", u"自动连接"},
    {kLoginAsDevice, u"Device", u"设备"},        {kLoginUdp, u"RTSP over UDP", u"用UDP传输"},
    {kLoginFindCameras, u"Find cameras", u"搜索摄像机"},
};

// The server field's label for each kind of login.
inline constexpr ControlText kLoginServerLabels[] = {
    {kLoginAsDevice, u"Server:", u"服务器:"},
    {kLoginAsRtsp, u"Address:", u"地  址:"},
    {kLoginAsOnvif, u"Host:", u"主  机:"},
};

// The "Find cameras" dialog's texts.
inline constexpr ControlText kFindTexts[] = {
    {kFindOk, u"Ok", u"确定"},
    {kFindCancel, u"Cancel", u"取消"},
};
// The found cameras' columns (the last one takes the rest of the screen).
inline constexpr ListColumnText kFindColumns[] = {
    {u"Host", u"主机", 150},
    {u"Port", u"端口", 0},
};
// The status line above the list: English, Chinese.
inline constexpr const char16_t* kFindSearchingText[] = {u"Searching...", u"正在搜索..."};
inline constexpr const char16_t* kFindNoneText[] = {u"No camera answered", u"没有摄像机应答"};
inline constexpr const char16_t* kFindFoundText[] = {u"Cameras found: ", u"找到的摄像机: "};

// The history dialog's texts in English (Chinese: the template's).
inline constexpr ControlText kHistoryTexts[] = {
    {kHistoryServerLabel, u"Server", u"服务器"}, {kHistoryPortLabel, u"Port", u"端口"},
    {kHistoryUserLabel, u"Username", u"用户名"}, {kHistoryOk, u"Ok", u"确定"},
    {kHistoryDelete, u"Delete", u"删除"},        {kHistoryCancel, u"Cancel", u"取消"},
};

// The history list's columns (the last one takes the screen width less 157).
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
DialogTemplate FindCamerasDialogTemplate();
// Adds the three templates to the program's table.
void AddLoginDialogTemplates(DialogResources& resources);

}  // namespace tolvik
