/*
 * Implements the two message queues a window uses and its dispatching wait. A sender on another
 * thread queues a shared Pending record, wakes the window thread and blocks on the condition
 * variable until either Dispatch delivers the record on the window thread or Close marks it done.
 * Posted messages are queued and later taken oldest first, with no waiting. WaitDispatching keeps
 * draining sent messages while it polls its condition, so a sender and the window thread waiting
 * on it both finish.
 */
#include "platform/window_messages.h"

#include "platform/kernel.h"
#include "platform/window.h"

namespace tolvik {

bool SentMessageQueue::SendAndWait(uint32_t message, WParam wParam, LParam lParam, LParam& result,
                                   const std::function<void()>& wake) {
  // Shared so the record outlives its removal from the queue by Dispatch or Close, since the
  // sender still reads it afterwards.
  auto pending = std::make_shared<Pending>();
  pending->message = message;
  pending->wParam = wParam;
  pending->lParam = lParam;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
      result = 0;
      return false;
    }
    queue_.push_back(pending);
  }
  // Called after the lock is released, so the woken window thread can take the mutex in Dispatch.
  if (wake) wake();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return pending->done; });
  // Close sets done without delivered, so a released sender returns false with result left at
  // Pending's default 0.
  result = pending->result;
  return pending->delivered;
}

void SentMessageQueue::Dispatch(const MessageDeliverer& deliver) {
  for (;;) {
    std::shared_ptr<Pending> pending;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      pending = queue_.front();
      queue_.pop_front();
    }
    // Delivered outside the lock, so other senders can queue meanwhile; anything they queue is
    // delivered by this same loop.
    LParam result = deliver(pending->message, pending->wParam, pending->lParam);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending->result = result;
      pending->delivered = true;
      pending->done = true;
    }
    changed_.notify_all();
  }
}

bool SentMessageQueue::HasPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty();
}

void SentMessageQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    for (auto& pending : queue_) pending->done = true;
    queue_.clear();
  }
  changed_.notify_all();
}

bool PostedMessageQueue::Post(const Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return false;
  queue_.push_back(message);
  return true;
}

bool PostedMessageQueue::Take(Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return false;
  message = queue_.front();
  queue_.pop_front();
  return true;
}

size_t PostedMessageQueue::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void PostedMessageQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  queue_.clear();
}

bool Window::WaitDispatching(const std::function<bool()>& done, int timeoutMs) {
  int64_t start = MonotonicMs();
  for (;;) {
    DispatchSentMessages();
    if (done()) return true;
    // A negative timeoutMs waits with no limit.
    if (timeoutMs >= 0 && MonotonicMs() - start >= timeoutMs) return false;
    SleepMs(1);
  }
}

}  // namespace tolvik
