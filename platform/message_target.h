// The seam through which code below the user interface talks to a window:
// messages with the handheld's numbers, sent synchronously or posted, from any thread.
#pragma once

#include <cstdint>

namespace tolvik {

using WParam = uintptr_t;
using LParam = intptr_t;

constexpr uint32_t kWmUser = 1024;

class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // Queues the message for the window's thread and returns at once.
  virtual bool PostMessage(uint32_t message, WParam wParam, LParam lParam) = 0;
  // Delivers the message and returns the handler's result; from another thread
  // this waits for the window's thread.
  virtual LParam SendMessage(uint32_t message, WParam wParam, LParam lParam) = 0;
};

}  // namespace tolvik
