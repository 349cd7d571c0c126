// The events a window posts to its own client widget: a posted message, a
// wake-up for messages sent from other threads, a repaint of the drawn areas,
// and the end of the message loop. Posting is how other threads reach the
// user-interface thread without waiting for it.
#pragma once

#include <QEvent>
#include <cstdint>

#include "platform/window_messages.h"

namespace tolvik {

inline const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 101);
inline const QEvent::Type kSentWakeEvent = static_cast<QEvent::Type>(QEvent::User + 102);
inline const QEvent::Type kUpdateEvent = static_cast<QEvent::Type>(QEvent::User + 103);
inline const QEvent::Type kQuitEvent = static_cast<QEvent::Type>(QEvent::User + 104);

// A window message carried by a posted event (kPostedEvent, kQuitEvent).
class MessageEvent : public QEvent {
 public:
  MessageEvent(QEvent::Type type, uint32_t message, WParam wParam, LParam lParam)
      : QEvent(type), message(message), wParam(wParam), lParam(lParam) {}
  uint32_t message;
  WParam wParam;
  LParam lParam;
};

}  // namespace tolvik
