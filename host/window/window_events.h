// Events the host sends its main window besides Qt's own.
#pragma once

#include <QEvent>

#include "startup/share_handoff.h"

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
