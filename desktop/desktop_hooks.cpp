/*
 * Builds the fallback DesktopHooks: a camera is entered as a single address line in a text-input
 * dialog, preferences does nothing, about shows the version in a message box, and snapshot reports
 * are ignored.
 */
#include "desktop/desktop_hooks.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

#include "desktop/desktop_text.h"

namespace tolvik {

DesktopHooks DefaultDesktopHooks() {
  DesktopHooks hooks;
  // The server field as the skinned Setting dialog reads it: "rtsp://...",
  // "onvif://HOST" or a device's host.
  hooks.editCamera = [](QWidget* parent,
                        const ServerRecord* existing) -> std::optional<ServerRecord> {
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent, existing ? DesktopText(u"Edit camera", u"\u7F16\u8F91\u6444\u50CF\u673A")
                         : DesktopText(u"Add camera", u"\u6DFB\u52A0\u6444\u50CF\u673A"),
        DesktopText(u"Address (rtsp://..., onvif://HOST or a device's host):",
                    u"\u5730\u5740\uFF08rtsp://...\u3001onvif://\u4E3B\u673A\u6216\u8BBE\u5907\u4E3B\u673A\uFF09\uFF1A"),
        QLineEdit::Normal, existing ? ToQString(ServerFieldText(*existing)) : QString(), &ok);
    // Cancel, an empty line and a line of only spaces all yield nullopt, so the caller saves
    // nothing.
    if (!ok || text.trimmed().isEmpty()) return std::nullopt;
    ServerRecord login = existing ? *existing : ServerRecord{};
    login.server = text.trimmed().toStdU16String();
    // Kind and address are cleared so that TakeKindFromServerField works them out again from the
    // edited field instead of keeping an earlier login's values.
    login.kind.clear();
    login.address.clear();
    TakeKindFromServerField(&login);
    // Only an empty port gets a default: 8000 when the derived kind makes it a device, else 80; a
    // port already present is kept.
    if (login.port.empty()) login.port = login.IsDevice() ? u"8000" : u"80";
    return login;
  };
  hooks.preferences = [](QWidget*) {};
  hooks.about = [](QWidget* parent) {
    QMessageBox::about(parent, DesktopText(u"About Tolvik", u"\u5173\u4E8E Tolvik"),
                       QStringLiteral("Tolvik " TOLVIK_VERSION));
  };
  hooks.snapshotTaken = [](QWidget*, const std::string&, const QString&) {};
  return hooks;
}

}  // namespace tolvik
