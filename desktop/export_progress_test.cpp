#include "desktop/export_progress.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "desktop/dialog_test_support.h"

namespace tolvik {
namespace {

// A long export shows its progress after a moment; Cancel stops the export
// at its next packet, and the dialog goes when the export has ended.
TEST(ExportProgress, ShowsALongExportAndCancelsIt) {
  testing::TestApplication();
  QWidget window;
  window.resize(800, 600);
  window.show();
  auto tracker = std::make_shared<ExportTracker>();
  const QPointer<QProgressDialog> dialog = ShowExportProgress(&window, tracker, "/x/clip.mp4");
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->isVisible()) << "a short export finishes before it shows";
  EXPECT_TRUE(dialog->labelText().endsWith("clip.mp4"));
  // The export's thread: packets until it is told to stop.
  std::atomic<size_t> reached{0};
  std::thread exporter([progress = TrackExport(tracker), &reached] {
    constexpr size_t kTotal = 50000;
    for (size_t done = 1; done <= kTotal; ++done) {
      reached.store(done);
      if (!progress(done, kTotal)) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_TRUE(testing::WaitFor([&] { return dialog->isVisible(); }, 5000));
  EXPECT_TRUE(testing::WaitFor([&] { return dialog->value() > 0; }, 2000));
  EXPECT_EQ(dialog->maximum(), 50000);
  QPushButton* cancel = dialog->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel");
  cancel->click();
  exporter.join();
  EXPECT_TRUE(tracker->cancelled.load());
  EXPECT_LT(reached.load(), size_t{50000});
  FinishExportProgress(dialog);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

}  // namespace
}  // namespace tolvik
