// What the host's parts ask of the main window, which they know only as its
// widget: the events it takes besides Qt's own, and bringing it to the front.
#pragma once

#include <QEvent>

#include "base/share_handoff.h"

class QWidget;

// A second start's share record; `result` is what the sender is answered
// (0 unless a handler accepted the share).
class ShareHandOffEvent : public QEvent {
 public:
  explicit ShareHandOffEvent(ShareHandOffRecord record)
      : QEvent(EventType()), record(std::move(record)) {}

  static QEvent::Type EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  ShareHandOffRecord record;
  int result = 0;
};

// A close that ends the program (Quit), unlike QEvent::Close, which only hides
// the main window.
class QuitCloseEvent : public QEvent {
 public:
  QuitCloseEvent() : QEvent(EventType()) {}

  static QEvent::Type EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
};

// Brings a hidden or minimised window back and asks for it to be raised and
// activated.
void RestoreAndRaise(QWidget* window);
