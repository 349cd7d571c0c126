/*
 * Builds, as plain data, the dialog templates of the login dialog, the history dialog and the
 * "Find cameras" dialog. Each one starts from the same 143 x 180 base in a 9-point face and then
 * lists its controls. Each control has an id from the header, a kind, a caption, a rectangle and
 * style flags. AddLoginDialogTemplates puts all three into a DialogResources table, so it has to
 * run before any of these dialogs is opened by its template number.
 */
#include "ui/login_dialog_texts.h"

namespace tolvik {
namespace {
using K = DialogControlKind;
// The one face used by all three templates, since each of them is built by LoginSizedTemplate.
constexpr const char16_t* kDialogFace = u"宋体";

// The history and "Find cameras" dialogs open over the login dialog at its
// size and in its font.
DialogTemplate LoginSizedTemplate(int number) {
  DialogTemplate t;
  t.number = number;
  t.width = 143;
  t.height = 180;
  t.fontFace = kDialogFace;
  t.fontPoints = 9;
  return t;
}
}  // namespace

DialogTemplate LoginDialogTemplate() {
  DialogTemplate t = LoginSizedTemplate(kLoginDialogTemplate);
  // The flag kDsGroup starts two radio groups: the login kinds (device, RTSP, ONVIF) and the
  // languages. The port edit, the "Find cameras" button and the UDP check box share row 64, and
  // the check box spans the button's rectangle. Both start hidden, so showing both at once would
  // overlap them. The ideographic spaces in the labels differ from the header's Chinese texts,
  // which use two ordinary spaces.
  t.controls = {
      {kLoginAsDevice, K::kRadioButton, u"设备", {6, 4, 42, 10}, kDsGroup},
      {kLoginAsRtsp, K::kRadioButton, u"RTSP", {50, 4, 40, 10}, 0},
      {kLoginAsOnvif, K::kRadioButton, u"ONVIF", {92, 4, 46, 10}, 0},
      {kLoginUserLabel, K::kLabel, u"用户名:", {6, 23, 40, 8}, 0},
      {kLoginUser, K::kComboEdit, u"", {47, 22, 89, 35}, kDsSorted | kDsVScroll},
      {kLoginPasswordLabel, K::kLabel, u"密\u3000码:", {6, 38, 40, 8}, 0},
      {kLoginPassword, K::kEdit, u"", {47, 36, 89, 12}, kDsPassword},
      {kLoginServerLabel, K::kLabel, u"服务器:", {6, 53, 40, 8}, 0},
      {kLoginServer, K::kEdit, u"", {47, 50, 89, 12}, 0},
      {kLoginPortLabel, K::kLabel, u"端\u3000口:", {6, 67, 40, 8}, 0},
      {kLoginPort, K::kEdit, u"", {47, 64, 34, 14}, kDsDigitsOnly},
      {kLoginFindCameras, K::kPushButton, u"搜索摄像机", {84, 64, 52, 14}, kDsHidden},
      {kLoginUdp, K::kCheckBox, u"用UDP传输", {47, 64, 89, 14}, kDsHidden},
      {kLoginNoteLabel, K::kLabel, u"备\u3000注:", {6, 81, 40, 8}, 0},
      {kLoginNote, K::kEdit, u"", {47, 80, 89, 12}, 0},
      {kLoginOk, K::kDefaultPushButton, u"确定", {16, 100, 50, 14}, 0},
      {kLoginHistory, K::kPushButton, u"历史记录", {82, 100, 50, 14}, 0},
      {kLoginAutoConnect, K::kCheckBox, u"自动连接", {16, 122, 59, 14}, 0},
      {kLoginChinese, K::kRadioButton, u"中文", {82, 122, 50, 10}, kDsGroup},
      {kLoginEnglish, K::kRadioButton, u"English", {82, 135, 50, 10}, 0},
      {kNoControlId, K::kLabel, u"v20100723-11", {6, 158, 113, 8}, 0},
  };
  return t;
}

DialogTemplate HistoryDialogTemplate() {
  // The three column labels sit above the list, which spans y 19 to 117, and they start hidden. OK
  // and Cancel use ids 1 and 2, the same ids as the "Find cameras" dialog's buttons.
  DialogTemplate t = LoginSizedTemplate(kHistoryDialogTemplate);
  t.controls = {
      {kHistoryList, K::kReportList, u"", {6, 19, 134, 98}, kDsShowSelAlways},
      {kHistoryOk, K::kDefaultPushButton, u"确定", {12, 137, 32, 14}, 0},
      {kHistoryDelete, K::kPushButton, u"删除", {56, 137, 32, 14}, 0},
      {kHistoryCancel, K::kPushButton, u"取消", {100, 137, 32, 14}, 0},
      {kHistoryServerLabel, K::kLabel, u"服务器", {6, 4, 43, 11}, kDsHidden | kDsCentre},
      {kHistoryPortLabel, K::kLabel, u"端口", {55, 4, 42, 11}, kDsHidden | kDsCentre},
      {kHistoryUserLabel, K::kLabel, u"用户名", {103, 4, 36, 11}, kDsHidden | kDsCentre},
      {kNoControlId, K::kLabel, u"v20100312-10", {6, 158, 113, 8}, kDsHidden},
  };
  return t;
}

DialogTemplate FindCamerasDialogTemplate() {
  // The status label starts with the same Chinese text as kFindSearchingText; the list fills y 17
  // to 127 above the buttons.
  DialogTemplate t = LoginSizedTemplate(kFindCamerasDialogTemplate);
  t.controls = {
      {kFindStatus, K::kLabel, u"正在搜索...", {6, 4, 134, 10}, 0},
      {kFindList, K::kReportList, u"", {6, 17, 134, 110}, kDsShowSelAlways},
      {kFindOk, K::kDefaultPushButton, u"确定", {16, 137, 50, 14}, 0},
      {kFindCancel, K::kPushButton, u"取消", {82, 137, 50, 14}, 0},
  };
  return t;
}

void AddLoginDialogTemplates(DialogResources& resources) {
  // Adds the templates in login, history, "Find cameras" order.
  resources.Add(LoginDialogTemplate());
  resources.Add(HistoryDialogTemplate());
  resources.Add(FindCamerasDialogTemplate());
}

}  // namespace tolvik
