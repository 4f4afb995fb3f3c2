/*
 * Drives a probe inside the program over a local socket. Each request is one line of compact JSON,
 * and its answer is the next full line read back. Requests run one at a time and each waits for
 * its own answer, so answers pair with requests by order. `connect` must succeed first; until then
 * every request gets a failure answer. The waiting helpers call `item` again every 50 ms until
 * their condition holds or the limit passes, and `_result` turns an answer's "ok" and "error" into
 * a gtest assertion.
 */
#include "tests/support/screen_probe_client.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace probe_testing {
namespace {

// A picture waits for still frames and a click for an item that stays put:
// an answer may take seconds on a loaded machine.
constexpr int kAnswerLimitMs = 60'000;
// The pause between tries in `connect` and between checks in `waitFor`.
constexpr unsigned long kPollMs = 50;

// Has the same shape as a failed probe answer, so callers handle a socket problem and a probe
// refusal the same way.
QJsonObject failure(const QString& error) { return {{"ok", false}, {"error", error}}; }

}  // namespace

::testing::AssertionResult ProgramScreens::connect(std::chrono::milliseconds limit) {
  // Each try may block up to 1 s, so a limit shorter than that can still take one full try.
  // `abort` resets the socket so the next try starts clean.
  QDeadlineTimer deadline(limit);
  while (!deadline.hasExpired()) {
    _socket.connectToServer(_path);
    if (_socket.waitForConnected(1000)) return ::testing::AssertionSuccess();
    _socket.abort();
    QThread::msleep(kPollMs);
  }
  return ::testing::AssertionFailure() << "no screen probe listens on " << _path.toStdString();
}

QJsonObject ProgramScreens::_ask(const QJsonObject& request) {
  if (_socket.state() != QLocalSocket::ConnectedState) return failure(QStringLiteral("the probe is not connected"));
  // Compact JSON has no newlines, so the trailing newline alone marks where the request ends.
  _socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
  if (!_socket.waitForBytesWritten(kAnswerLimitMs)) return failure(QStringLiteral("the request was not sent"));
  QDeadlineTimer deadline(kAnswerLimitMs);
  // A partial answer keeps the loop waiting. A closed socket or the deadline ends it with a
  // failure that names the command.
  while (!_socket.canReadLine()) {
    if (deadline.hasExpired() || _socket.state() != QLocalSocket::ConnectedState) {
      return failure(QStringLiteral("no answer to ") + request.value(QStringLiteral("command")).toString());
    }
    // The remaining time is clamped to at least 1 ms, so the wait is never given zero or a
    // negative time.
    _socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
  }
  // A line that is not a JSON object gives an empty object, whose missing "ok" reads as false.
  return QJsonDocument::fromJson(_socket.readLine()).object();
}

::testing::AssertionResult ProgramScreens::_result(const QJsonObject& answer, const QString& what) {
  // Only an explicit true "ok" passes; a missing field counts as failure.
  if (answer.value(QStringLiteral("ok")).toBool()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what.toStdString() << ": "
                                       << answer.value(QStringLiteral("error")).toString().toStdString();
}

// Missing fields read as false or empty. `answered` tells "not found" apart from "no answer". The
// area is filled only from exactly four numbers (x, y, width, height); otherwise it stays a null
// rectangle.
ProgramScreens::Item ProgramScreens::item(const QString& key) {
  const QJsonObject answer = _ask({{"command", "item"}, {"key", key}});
  Item item;
  item.answered = answer.value(QStringLiteral("ok")).toBool();
  item.found = answer.value(QStringLiteral("found")).toBool();
  item.showing = answer.value(QStringLiteral("showing")).toBool();
  item.text = answer.value(QStringLiteral("text")).toString();
  for (const QJsonValue& text : answer.value(QStringLiteral("texts")).toArray()) item.texts.append(text.toString());
  item.focused = answer.value(QStringLiteral("focused")).toBool();
  const QJsonArray area = answer.value(QStringLiteral("area")).toArray();
  if (area.size() == 4) item.area = QRectF(area[0].toDouble(), area[1].toDouble(), area[2].toDouble(), area[3].toDouble());
  return item;
}

::testing::AssertionResult ProgramScreens::_click(const QString& key, const char* button,
                                                  std::chrono::milliseconds limit) {
  // The failure from `waitShowing` is returned unchanged, so no click is sent for an item that
  // never showed.
  if (auto shown = waitShowing(key, limit); !shown) return shown;
  return _result(_ask({{"command", "click"}, {"key", key}, {"button", button}}), QStringLiteral("click on ") + key);
}

::testing::AssertionResult ProgramScreens::click(const QString& key, std::chrono::milliseconds limit) {
  return _click(key, "left", limit);
}

::testing::AssertionResult ProgramScreens::rightClick(const QString& key, std::chrono::milliseconds limit) {
  return _click(key, "right", limit);
}

::testing::AssertionResult ProgramScreens::reveal(const QString& key) {
  return _result(_ask({{"command", "reveal"}, {"key", key}}), QStringLiteral("reveal ") + key);
}

// `y` is made relative to the page's origin: contentY 150 with originY -50 gives y 200. `end` is
// clamped at zero: contentHeight 300 in a page 500 high gives 0, not -200. `row` is -1 when the
// answer has none.
ProgramScreens::Page ProgramScreens::page(const QString& key, std::optional<qreal> y) {
  QJsonObject request{{"command", "scroll"}, {"key", key}};
  if (y) request.insert(QStringLiteral("contentY"), *y);
  const QJsonObject answer = _ask(request);
  // Reads a rectangle with the same four-number rule as `item`, and gives an empty rectangle
  // otherwise.
  const auto rect = [&answer](const char* name) {
    const QJsonArray area = answer.value(QLatin1String(name)).toArray();
    return area.size() == 4 ? QRectF(area[0].toDouble(), area[1].toDouble(), area[2].toDouble(), area[3].toDouble())
                            : QRectF();
  };
  Page page;
  page.answered = answer.value(QStringLiteral("ok")).toBool();
  const qreal origin = answer.value(QStringLiteral("originY")).toDouble();
  page.height = answer.value(QStringLiteral("height")).toDouble();
  page.y = answer.value(QStringLiteral("contentY")).toDouble() - origin;
  page.end = std::max<qreal>(0, answer.value(QStringLiteral("contentHeight")).toDouble() - page.height);
  page.area = rect("area");
  page.bar = rect("bar");
  page.handle = rect("handle");
  page.followed = answer.value(QStringLiteral("followed")).toDouble();
  page.row = answer.value(QStringLiteral("row")).toInt(-1);
  page.rows = answer.value(QStringLiteral("rows")).toInt();
  return page;
}

::testing::AssertionResult ProgramScreens::resize(QSize size) {
  return _result(_ask({{"command", "resize"}, {"width", size.width()}, {"height", size.height()}}),
                 QStringLiteral("resize"));
}

::testing::AssertionResult ProgramScreens::picture(const QString& path) {
  return _result(_ask({{"command", "picture"}, {"path", path}}), QStringLiteral("picture ") + path);
}

::testing::AssertionResult ProgramScreens::setClipboard(const QString& text) {
  return _result(_ask({{"command", "clipboard"}, {"text", text}}), QStringLiteral("clipboard"));
}

std::optional<double> ProgramScreens::frame() {
  const QJsonObject answer = _ask({{"command", "frame"}});
  if (!answer.value(QStringLiteral("ok")).toBool()) return std::nullopt;
  return answer.value(QStringLiteral("processorMs")).toDouble();
}

::testing::AssertionResult ProgramScreens::chooseInFileDialog(const QString& path, std::chrono::milliseconds limit) {
  // The dialog opens a moment after the tap that asks for it.
  QJsonObject answer;
  // Asks again while the answer says "dialog" is false. A missing "dialog" reads as true, so a
  // failed request from `_ask` also ends the wait. After the limit, the last answer is judged as
  // it stands.
  waitFor(
      [&] {
        answer = _ask({{"command", "fileDialog"}, {"path", path}});
        return answer.value(QStringLiteral("dialog")).toBool(true);
      },
      limit);
  return _result(answer, QStringLiteral("file dialog"));
}

// The condition is checked before the deadline, so it runs at least once even with a zero limit.
bool ProgramScreens::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  QDeadlineTimer deadline(limit);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(kPollMs);
  }
  return true;
}

::testing::AssertionResult ProgramScreens::waitShowing(const QString& key, std::chrono::milliseconds limit) {
  // A probe that gives no answer reads as not showing, so this keeps waiting until the limit.
  if (waitFor([&] { return showing(key); }, limit)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << key.toStdString() << " does not show";
}

::testing::AssertionResult ProgramScreens::waitGone(const QString& key, std::chrono::milliseconds limit) {
  Item last;
  if (waitFor(
          [&] {
            last = item(key);
            // Requiring an answer means a dead probe never counts as the item being gone, and the
            // failure text tells the two cases apart.
            return last.answered && !last.showing;
          },
          limit)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << key.toStdString() << (last.answered ? " still shows" : ": the probe does not answer");
}

::testing::AssertionResult ProgramScreens::waitText(const QString& key, const QString& text,
                                                    std::chrono::milliseconds limit) {
  Item last;
  if (waitFor(
          [&] {
            last = item(key);
            // Both must hold: the exact text on a hidden item does not count. The failure message
            // reports the last text seen.
            return last.showing && last.text == text;
          },
          limit)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << key.toStdString() << " shows \"" << last.text.toStdString() << "\""
                                       << (last.showing ? "" : " (hidden)") << ", not \"" << text.toStdString()
                                       << "\"";
}

}  // namespace probe_testing
