/*
 * Links an export thread and the GUI thread only through a shared tracker of atomics. The callback
 * from TrackExport stores counts and reads the cancel flag; the dialog's timer polls the counts
 * every 100 ms, and Cancel sets the flag. The dialog appears only after kExportProgressAfterMs. It
 * stays until FinishExportProgress closes and deletes it, taking its child timer and the polling
 * with it.
 */
#include "desktop/export_progress.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "desktop/desktop_text.h"

namespace tolvik {
namespace {

constexpr int kPollMs = 100;

}  // namespace

ExportProgress TrackExport(std::shared_ptr<ExportTracker> tracker) {
  return [tracker = std::move(tracker)](size_t done, size_t total) {
    tracker->total.store(total);
    tracker->done.store(done);
    // A false return is the export's signal to stop, given from its next packet on.
    return !tracker->cancelled.load();
  };
}

QPointer<QProgressDialog> ShowExportProgress(QWidget* parent,
                                             std::shared_ptr<ExportTracker> tracker,
                                             const QString& file) {
  auto* dialog = new QProgressDialog(parent);
  dialog->setObjectName("ExportProgress");
  dialog->setWindowTitle(DesktopText(u"Export", u"\u5BFC\u51FA"));
  dialog->setLabelText(DesktopText(u"Exporting ", u"\u6B63\u5728\u5BFC\u51FA ") +
                       QFileInfo(file).fileName());
  dialog->setCancelButtonText(DesktopText(u"Cancel", u"\u53D6\u6D88"));
  dialog->setWindowModality(Qt::WindowModal);
  // Without these, reaching the maximum would hide or reset the dialog before the export has
  // ended.
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumDuration(kExportProgressAfterMs);
  // A 0..0 range shows the busy indicator.
  dialog->setRange(0, 0);  // busy until the export says how many packets
  dialog->setValue(0);
  QObject::connect(dialog, &QProgressDialog::canceled, dialog,
                   [tracker] { tracker->cancelled.store(true); });
  auto* poll = new QTimer(dialog);
  QObject::connect(poll, &QTimer::timeout, dialog, [dialog, tracker] {
    const size_t total = tracker->total.load();
    // Until a total arrives the dialog stays busy; after Cancel the shown value freezes.
    if (total == 0 || tracker->cancelled.load()) return;
    // The dialog takes int, so a larger total is capped at INT_MAX; a total of 50000 gives range
    // 0..50000, with done clamped into it.
    const int most = static_cast<int>(std::min<size_t>(total, INT_MAX));
    if (dialog->maximum() != most) dialog->setRange(0, most);
    dialog->setValue(static_cast<int>(std::min<size_t>(tracker->done.load(), most)));
  });
  poll->start(kPollMs);
  return dialog;
}

void FinishExportProgress(const QPointer<QProgressDialog>& dialog) {
  if (!dialog) return;
  dialog->close();
  // Deleted later rather than at once; the returned QPointer turns null when it goes.
  dialog->deleteLater();
}

}  // namespace tolvik
