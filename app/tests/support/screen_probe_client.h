// The test's side of the screen probe (app/tests/probe): the screens of a
// real program, driven over the probe's local socket. Each call is one
// request and its answer; a failure carries the probe's reason.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QLocalSocket>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class QJsonObject;

namespace probe_testing {

using namespace std::chrono_literals;

class ProgramScreens {
 public:
  explicit ProgramScreens(QString socketPath) : _path(std::move(socketPath)) {}

  // Connects once the program's probe listens (it starts with the program's
  // application object).
  ::testing::AssertionResult connect(std::chrono::milliseconds limit = 60s);

  struct Item {
    bool answered = false;  // the probe answered at all
    bool found = false;
    bool showing = false;
    QString text;       // its own text
    QStringList texts;  // the texts it and its descendants show, in tree order
    bool focused = false;  // it has the keyboard: what is typed goes to it
    QRectF area;           // where it lies in the program's window
  };
  Item item(const QString& key);
  bool showing(const QString& key) { return item(key).showing; }
  QString text(const QString& key) { return item(key).text; }

  // Waits until the item shows, then clicks it once it stays put.
  ::testing::AssertionResult click(const QString& key, std::chrono::milliseconds limit = 30s);
  ::testing::AssertionResult rightClick(const QString& key, std::chrono::milliseconds limit = 30s);
  // Scrolls the page that holds the item until it shows whole.
  ::testing::AssertionResult reveal(const QString& key);
  // Where the page that is the item, lies in it or holds it stands, first
  // moved to `y` past its origin (within its bounds) when given.
  struct Page {
    bool answered = false;
    qreal y = 0;    // past its origin
    qreal end = 0;  // the greatest y
    qreal height = 0;
    QRectF area;    // where it lies in the window
    QRectF bar;     // its scroll bar in the window, empty when it has none
    QRectF handle;  // that bar's handle
    // How far it has followed rows of its lists that moved by themselves:
    // y less this is how far what it shows has moved.
    qreal followed = 0;
    int row = -1;  // a list's row at the page's top edge, -1 for none
    int rows = 0;  // of how many
  };
  Page page(const QString& key, std::optional<qreal> y = std::nullopt);
  ::testing::AssertionResult resize(QSize size);
  // A PNG of the window once it stops changing (or after a few seconds).
  ::testing::AssertionResult picture(const QString& path);
  ::testing::AssertionResult setClipboard(const QString& text);
  // Answers once the window has drawn a new frame: how long that takes is how
  // long a person waits for the window. Gives the processor time the window's
  // thread had used by then, in milliseconds; none when no frame came.
  std::optional<double> frame();
  // Waits for the program's open file dialog, then chooses `path` in it.
  ::testing::AssertionResult chooseInFileDialog(const QString& path, std::chrono::milliseconds limit = 30s);

  // Asks again until `condition` holds; false after `limit`.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s);
  ::testing::AssertionResult waitShowing(const QString& key, std::chrono::milliseconds limit = 30s);
  // Waits until nothing with the key shows (an overlay that fades out).
  ::testing::AssertionResult waitGone(const QString& key, std::chrono::milliseconds limit = 30s);
  ::testing::AssertionResult waitText(const QString& key, const QString& text, std::chrono::milliseconds limit = 30s);

 private:
  // The answer, or {"ok": false, "error": ...} when the probe could not be asked.
  QJsonObject _ask(const QJsonObject& request);
  static ::testing::AssertionResult _result(const QJsonObject& answer, const QString& what);
  ::testing::AssertionResult _click(const QString& key, const char* button, std::chrono::milliseconds limit);

  QString _path;
  QLocalSocket _socket;
};

}  // namespace probe_testing
