// Messages that other threads send to a window and wait on: they are queued
// for the window's thread, which delivers them from its message loop or while
// it waits for another thread (Window::WaitDispatching), so a sender never
// deadlocks against a window thread that is waiting for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/message_target.h"

namespace tolvik {

using MessageDeliverer = std::function<LParam(uint32_t, WParam, LParam)>;

class SentMessageQueue {
 public:
  // From a thread other than the window's: queues the message, calls `wake`
  // so the window thread looks at the queue, and waits until it was delivered.
  // False (result 0) when the queue was closed before delivery.
  bool SendAndWait(uint32_t message, WParam wParam, LParam lParam, LParam& result,
                   const std::function<void()>& wake);
  // On the window's thread: delivers every queued message in order.
  void Dispatch(const MessageDeliverer& deliver);
  bool HasPending();
  // Fails every waiting and later sender at once.
  void Close();

 private:
  struct Pending {
    uint32_t message;
    WParam wParam;
    LParam lParam;
    LParam result = 0;
    bool done = false;
    bool delivered = false;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Pending>> queue_;
  bool closed_ = false;
};

// Messages posted from any thread for the window's thread to deliver later.
class PostedMessageQueue {
 public:
  struct Message {
    uint32_t message;
    WParam wParam;
    LParam lParam;
  };
  // False once closed.
  bool Post(const Message& message);
  // Takes the oldest message; false when there is none.
  bool Take(Message& message);
  size_t Size();
  void Close();

 private:
  std::mutex mutex_;
  std::deque<Message> queue_;
  bool closed_ = false;
};

}  // namespace tolvik
