// The progress of a clip export that runs on a thread of its own: the export
// writes how far it is into an ExportTracker and reads whether to stop; the
// window shows it in a progress dialog once it has run a moment (short
// exports finish before any dialog appears), whose Cancel stops the export
// (the clip's temporary file is then removed, see ExportClip).
#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>

#include "replay/clip_export.h"

namespace tolvik {

struct ExportTracker {
  std::atomic<size_t> done{0};
  std::atomic<size_t> total{0};
  std::atomic<bool> cancelled{false};
};

// The export's progress callback over `tracker` (any thread).
ExportProgress TrackExport(std::shared_ptr<ExportTracker> tracker);

// How long an export runs before its progress dialog shows.
inline constexpr int kExportProgressAfterMs = 500;

// A window-modal progress dialog over `parent` for the export of `file`,
// following `tracker` (GUI thread). Close it with FinishExportProgress.
QPointer<QProgressDialog> ShowExportProgress(QWidget* parent,
                                             std::shared_ptr<ExportTracker> tracker,
                                             const QString& file);
void FinishExportProgress(const QPointer<QProgressDialog>& dialog);

}  // namespace tolvik
