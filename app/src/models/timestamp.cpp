/*
 * Converts between microsecond instants, QDateTime and ISO-8601 text. floorDiv makes every split
 * of the microsecond count round toward earlier times, so instants before the epoch still give a
 * whole millisecond and a remainder from 0 to 999 microseconds.
 */
#include "models/timestamp.h"

#include <chrono>
#include <cstdlib>

#include <QRegularExpression>

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  // Steps down only when the division is inexact and the signs differ: floorDiv(-1, 1000) is -1,
  // where -1 / 1000 is 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

QString padded(int value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

}  // namespace

Timestamp Timestamp::now() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return fromMicrosecondsSinceEpoch(
      std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) {
  // Multiplying milliseconds by 1000 leaves the sub-millisecond part at zero.
  return fromMicrosecondsSinceEpoch(dateTime.isValid() ? dateTime.toMSecsSinceEpoch() * 1000 : 0);
}

QDateTime Timestamp::toDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(floorDiv(_microseconds, 1000), Qt::LocalTime);
}

QString Timestamp::toIsoString() const {
  const QDateTime local = toDateTime();
  const QDate date = local.date();
  const QTime time = local.time();
  const int year = date.year();
  QString text;
  if (year >= 0 && year <= 9999) {
    text = padded(year, 4);
  } else {
    // Years outside 0 to 9999 use the expanded form with a sign and six digits, for example
    // "+010000".
    text = (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(std::abs(year), 6);
  }
  text += QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') + padded(date.day(), 2) +
          QLatin1Char('T') + padded(time.hour(), 2) + QLatin1Char(':') + padded(time.minute(), 2) +
          QLatin1Char(':') + padded(time.second(), 2) + QLatin1Char('.') + padded(time.msec(), 3);
  // The remainder stays from 0 to 999 even before the epoch: -1 µs gives millisecond -1 and
  // remainder 999, written as ".999999".
  const qint64 micros = _microseconds - floorDiv(_microseconds, 1000) * 1000;
  if (micros != 0) {
    text += padded(static_cast<int>(micros), 3);
  }
  return text;
}

std::optional<Timestamp> Timestamp::fromIsoString(QStringView text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"                       // date
      R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"   // time
      R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));             // zone
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) {
    return std::nullopt;
  }
  // A group that did not match gives an empty view, which toInt reads as 0, so missing hours,
  // minutes or seconds become 00.
  const auto number = [&m](int group) { return m.capturedView(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  int microseconds = 0;
  // A fraction of ".5" becomes "500000", which is 500000 µs; "1234567" keeps only "123456".
  if (m.hasCaptured(7)) {
    // Digits beyond the sixth are below our resolution.
    const QString digits = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    microseconds = digits.toInt();
  }
  const QTime time(number(4), number(5), number(6), microseconds / 1000);
  // Rejects out-of-range fields such as month 13, February 30 or hour 24.
  if (!date.isValid() || !time.isValid()) {
    return std::nullopt;
  }
  qint64 milliseconds = 0;
  // A zone can only follow a time, so a date with no time is always read as local midnight.
  if (m.hasCaptured(8)) {
    int offsetSeconds = 0;
    if (m.hasCaptured(9)) {
      const int hours = number(10);
      const int minutes = number(11);
      if (hours > 23 || minutes > 59) {
        return std::nullopt;
      }
      offsetSeconds = (hours * 60 + minutes) * 60;
      if (m.capturedView(9) == u"-") {
        offsetSeconds = -offsetSeconds;
      }
    }
    // Example: "14:00+02:00" reads 14:00 as UTC and subtracts 7,200,000 ms, giving 12:00 UTC. "Z"
    // matches group 8 without group 9, so the offset stays 0.
    milliseconds = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - offsetSeconds * 1000LL;
  } else {
    milliseconds = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
  }
  // The milliseconds already include the first three fraction digits through QTime, so only the
  // last three are added here.
  return fromMicrosecondsSinceEpoch(milliseconds * 1000 + microseconds % 1000);
}
