// The desktop dialogs' texts, each in English and Simplified Chinese. A
// dialog picks one side when it is built and again whenever the language
// changes (its SetLanguage), so one dialog can be shown in either language
// without touching the process-wide language flag.
#pragma once

#include <QString>

namespace tolvik {

// Two UTF-16 literals per text, one per language. Both must be null-terminated, because Pick reads
// each up to its terminator.
struct DialogText {
  const char16_t* english;
  const char16_t* chinese;
};

// Chooses the side on each call, so a dialog re-picks all its texts whenever its language changes.
inline QString Pick(const DialogText& text, bool english) {
  return QString::fromUtf16(english ? text.english : text.chinese);
}

namespace texts {

// Shared by every dialog.
inline constexpr DialogText kOk{u"OK", u"确定"};
// kOk, kCancel and kClose are shared by every dialog's buttons, so each dialog's buttons read
// alike.
inline constexpr DialogText kCancel{u"Cancel", u"取消"};
inline constexpr DialogText kClose{u"Close", u"关闭"};

// The camera dialog.
inline constexpr DialogText kAddCameraTitle{u"Add camera", u"添加摄像机"};
// Add and edit share one camera dialog; only the title text differs between them.
inline constexpr DialogText kEditCameraTitle{u"Edit camera", u"编辑摄像机"};
inline constexpr DialogText kKind{u"Kind:", u"类型:"};
inline constexpr DialogText kKindDevice{u"Device server", u"设备服务器"};
// The three kinds are offered in the kind selector; the hooks test picks the RTSP entry by the
// index of CameraKind::kRtsp.
inline constexpr DialogText kKindRtsp{u"RTSP camera", u"RTSP 摄像机"};
inline constexpr DialogText kKindOnvif{u"ONVIF camera", u"ONVIF 摄像机"};
inline constexpr DialogText kAddress{u"Address:", u"地址:"};
inline constexpr DialogText kSubAddress{u"Sub-stream:", u"子码流:"};
inline constexpr DialogText kSubAddressHint{u"Optional: a smaller stream for small tiles",
                                            u"可选: 小画面使用的较小码流"};
// Offered beside the sub-stream field; the tip tells what pressing it fills in.
inline constexpr DialogText kSubAddressUse{u"Use suggested", u"使用建议地址"};
inline constexpr DialogText kSubAddressUseTip{u"Fill in the sub-stream address cameras of this "
                                              u"address pattern usually have",
                                              u"填入此类地址的摄像机通常使用的子码流地址"};
inline constexpr DialogText kUdp{u"RTSP over UDP", u"用 UDP 传输 RTSP"};
inline constexpr DialogText kHost{u"Host:", u"主机:"};
inline constexpr DialogText kPort{u"Port:", u"端口:"};
inline constexpr DialogText kUser{u"User:", u"用户名:"};
inline constexpr DialogText kPassword{u"Password:", u"密码:"};
inline constexpr DialogText kNote{u"Note:", u"备注:"};
// Placeholder in the address field; the host part is translated in the Chinese side, while the
// scheme and port stay as typed text.
inline constexpr DialogText kAddressHint{u"rtsp://host:554/path", u"rtsp://主机:554/路径"};
inline constexpr DialogText kNoteHint{u"A name for the list (optional)", u"列表中显示的名称(可选)"};
inline constexpr DialogText kTest{u"Test", u"测试"};
inline constexpr DialogText kTestTip{u"Try to play the camera once with these settings",
                                     u"用这些设置试连一次摄像机"};

// Inline validation.
inline constexpr DialogText kHostEmpty{u"Enter a host name or IP address", u"请输入主机名或 IP 地址"};
// These appear inline beside the field they judge, coloured by the error role of the dialog style.
inline constexpr DialogText kHostInvalid{u"A host name has no spaces or slashes",
                                         u"主机名不能包含空格或斜杠"};
// The screenshot test types 70000 into the port field to show this message.
inline constexpr DialogText kPortInvalid{u"Port must be 1 to 65535", u"端口须为 1 到 65535"};
inline constexpr DialogText kAddressInvalid{u"Address must start with rtsp:// or rtsps://",
                                            u"地址须以 rtsp:// 或 rtsps:// 开头"};

// What a test found.
inline constexpr DialogText kTesting{u"Testing...", u"正在测试..."};
// One text per outcome of the dialog's Test; wrong credentials have a text of their own, apart
// from a plain refusal.
inline constexpr DialogText kTestPlaying{u"Playing: the camera sends video", u"正在播放: 摄像机有视频"};
inline constexpr DialogText kTestRefused{u"Refused: the camera turned the login down",
                                         u"被拒绝: 摄像机拒绝了登录"};
inline constexpr DialogText kTestWrongPassword{u"Wrong user name or password",
                                               u"用户名或密码错误"};
inline constexpr DialogText kTestUnreachable{u"Unreachable: no answer from the camera",
                                             u"无法连接: 摄像机没有应答"};
inline constexpr DialogText kTestUnsupportedCodec{u"Unsupported codec: the video cannot be played",
                                                  u"不支持的编码: 视频无法播放"};
inline constexpr DialogText kTestUnsupportedDevice{u"Unsupported device: not a device server",
                                                   u"不支持的设备: 不是设备服务器"};

// The preferences dialog.
inline constexpr DialogText kPreferencesTitle{u"Preferences", u"首选项"};
inline constexpr DialogText kLanguage{u"Language:", u"语言:"};
// kEnglish and kChinese hold the same text on both sides, so each language's name always shows in
// its own script whichever language is current.
inline constexpr DialogText kEnglish{u"English", u"English"};
inline constexpr DialogText kChinese{u"简体中文", u"简体中文"};
inline constexpr DialogText kConnectAtStart{u"Connect to the last camera at start",
                                            u"启动时自动连接上次的摄像机"};
inline constexpr DialogText kStartUp{u"Start-up:", u"启动:"};
inline constexpr DialogText kPictures{u"Pictures:", u"画面:"};
inline constexpr DialogText kShowDamaged{u"Show damaged pictures", u"显示损坏的画面"};
// The browse button, its folder chooser's title and the empty-folder error all belong to this one
// field.
inline constexpr DialogText kSnapshotFolder{u"Snapshot folder:", u"快照文件夹:"};
inline constexpr DialogText kBrowse{u"Browse...", u"浏览..."};
inline constexpr DialogText kChooseFolder{u"Choose the snapshot folder", u"选择快照文件夹"};
inline constexpr DialogText kFolderEmpty{u"Choose a folder", u"请选择文件夹"};

// The About dialog.
inline constexpr DialogText kAboutTitle{u"About Tolvik", u"关于 Tolvik"};
// Licence and version texts are shown by the About dialog.
inline constexpr DialogText kAboutLine{u"Live view of video-surveillance cameras",
                                       u"视频监控摄像机实时浏览"};
inline constexpr DialogText kVersion{u"Version", u"版本"};
inline constexpr DialogText kLicence{u"Licence", u"许可证"};
inline constexpr DialogText kLicenceLine{
    u"Free software under the MIT licence: use, copy, change and share it freely; it comes "
    u"without any warranty.",
    u"MIT 许可证下的自由软件: 可自由使用、复制、修改和分发; 不提供任何担保。"};

// Snapshot feedback.
inline constexpr DialogText kSnapshotSaved{u"Snapshot saved", u"快照已保存"};
inline constexpr DialogText kSnapshotFailed{u"Snapshot failed", u"快照失败"};
inline constexpr DialogText kOpenFolder{u"Open folder", u"打开文件夹"};
// The failure reasons start in lower case and end without a stop, so they read as the tail of a
// message such as one ending in ": the disk is full".
inline constexpr DialogText kNoPicture{u"no picture is shown yet", u"还没有画面"};
inline constexpr DialogText kCannotCreateFolder{u"the folder cannot be created",
                                                u"无法创建文件夹"};
inline constexpr DialogText kCannotWriteFile{u"the file cannot be written", u"无法写入文件"};
inline constexpr DialogText kDiskFull{u"the disk is full", u"磁盘已满"};
inline constexpr DialogText kNoPermission{u"no permission to write there", u"没有写入权限"};
inline constexpr DialogText kReadOnly{u"the disk is read-only", u"磁盘为只读"};
inline constexpr DialogText kNoSuchFolder{u"the folder does not exist", u"文件夹不存在"};

}  // namespace texts
}  // namespace tolvik
