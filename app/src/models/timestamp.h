// A local date-time with microsecond resolution. QDateTime stops at
// milliseconds, so the instant is kept as microseconds since the epoch and
// QDateTime is what it turns into for display.
#pragma once

#include <compare>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringView>

class Timestamp {
 public:
  constexpr Timestamp() = default;

  static Timestamp now();
  static constexpr Timestamp fromMicrosecondsSinceEpoch(qint64 microseconds) {
    Timestamp t;
    t._microseconds = microseconds;
    return t;
  }
  // Keeps the date-time's milliseconds; an invalid one gives the epoch.
  static Timestamp fromDateTime(const QDateTime& dateTime);
  // General ISO-8601 reading: "2024-03-05T14:07:09.123456", "2024-03-05 14:07",
  // "20240305T140709Z", "...+02:00". Without a zone the text is local time.
  static std::optional<Timestamp> fromIsoString(QStringView text);

  constexpr qint64 microsecondsSinceEpoch() const { return _microseconds; }
  // Local time, to the millisecond.
  QDateTime toDateTime() const;
  // Local time without zone: three decimals of the second, six when the
  // microseconds within the millisecond are not zero.
  QString toIsoString() const;

  friend constexpr auto operator<=>(const Timestamp&, const Timestamp&) = default;

 private:
  qint64 _microseconds = 0;
};
