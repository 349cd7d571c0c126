// A window's messages on Qt: posting and sending from any thread (carried
// by events posted to the client widget), dispatch to the handler with the
// timing of slow handlers, timers, message boxes and the end of the loop.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>

#include "platform/kernel.h"
#include "platform/qt/qt_client_widget.h"
#include "platform/qt/qt_posted_events.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"

namespace tolvik {

bool QtWindow::PostMessage(uint32_t message, WParam wParam, LParam lParam) {
  std::lock_guard<std::mutex> lock(postMutex_);
  if (!alive_) return false;
  QCoreApplication::postEvent(widget_, new MessageEvent(kPostedEvent, message, wParam, lParam));
  return true;
}

LParam QtWindow::SendMessage(uint32_t message, WParam wParam, LParam lParam) {
  if (IsWindowThread()) return Dispatch(message, wParam, lParam);
  LParam result = 0;
  sent_.SendAndWait(message, wParam, lParam, result, [this] {
    std::lock_guard<std::mutex> lock(postMutex_);
    if (alive_) QCoreApplication::postEvent(widget_, new QEvent(kSentWakeEvent));
  });
  return result;
}

LParam QtWindow::Dispatch(uint32_t message, WParam wParam, LParam lParam) {
  if (message == kWmPaint) invalid_ = false;
  LParam result = 0;
  bool outer = dispatchDepth_++ == 0;
  if (outer) modalMs_ = 0;
  int64_t start = MonotonicMs();
  bool handled = handler_ && handler_->ProcessWindowMessage(message, wParam, lParam, result);
  --dispatchDepth_;
  if (outer && slowObserver_) {
    int64_t spent = MonotonicMs() - start - modalMs_;
    if (spent > slowThresholdMs_) slowObserver_(message, wParam, static_cast<int>(spent));
  }
  // A handled WM_PAINT draws on the surface, which reports what it drew (OnSurfaceDrawn): the
  // widget repaints just that, not every control over the window.
  if (handled) return result;
  // The default procedure.
  switch (message) {
    case kWmClose:
      Destroy();
      return 0;
    case kWmPaint:
      widget_->update();
      return 0;
    case kWmEraseBkgnd:
      return 1;
    default:
      return 0;
  }
}

void QtWindow::DeliverPosted(uint32_t message, WParam wParam, LParam lParam) {
  if (destroyed_) return;
  if (IsDesktop() && (message == kWmLButtonDown || message == kWmLButtonUp)) {
    // Scripted taps are in the coordinates of the layout shown.
    DispatchPen(message, wParam, LowWord(static_cast<uintptr_t>(lParam)),
                HighWord(static_cast<uintptr_t>(lParam)), true);
    return;
  }
  Dispatch(message, wParam, lParam);
}

void QtWindow::DispatchSentMessages() {
  sent_.Dispatch([this](uint32_t m, WParam w, LParam l) { return Dispatch(m, w, l); });
}

bool QtWindow::IsWindowThread() const { return std::this_thread::get_id() == thread_; }

void QtWindow::SetTimer(int id, int periodMs) {
  QTimer*& timer = timers_[id];
  if (!timer) {
    timer = new QTimer(widget_);
    QObject::connect(timer, &QTimer::timeout,
                     [this, id] { Dispatch(kWmTimer, static_cast<WParam>(id), 0); });
  }
  timer->start(std::max(1, periodMs));
}

void QtWindow::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Killed from its own tick as often as not: the timer goes once that tick is over.
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

int QtWindow::MessageBox(const std::u16string& text, const std::u16string& caption,
                         uint32_t style) {
  bool yesNo = (style & 0xF) == kMbYesNo;
  int answer = yesNo ? kIdNo : kIdOk;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.erase(answers_.begin());
  } else if (!options_.headless) {
    QMessageBox box(widget_);
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    box.setIcon((style & 0xF0) == kMbIconExclamation ? QMessageBox::Warning
                                                     : QMessageBox::Question);
    if (!yesNo) box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    if (style & kMbTopmost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    int64_t shown = MonotonicMs();
    int chosen = box.exec();
    modalMs_ += MonotonicMs() - shown;
    answer = chosen == QMessageBox::Yes ? kIdYes : chosen == QMessageBox::No ? kIdNo : kIdOk;
    if (yesNo && chosen != QMessageBox::Yes) answer = kIdNo;
  }
  if (boxObserver_) boxObserver_(caption, text, answer);
  return answer;
}

void QtWindow::QueueMessageBoxAnswer(int answer) { answers_.push_back(answer); }

void QtWindow::PostQuit(int exitCode) {
  std::lock_guard<std::mutex> lock(postMutex_);
  if (!alive_) return;
  QCoreApplication::postEvent(
      widget_, new MessageEvent(kQuitEvent, kWmQuit, static_cast<WParam>(exitCode), 0),
      Qt::LowEventPriority);
}

int QtWindowSystem::RunMessageLoop() { return QApplication::exec(); }

}  // namespace tolvik
