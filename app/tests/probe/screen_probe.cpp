// A probe that lets a test drive the screens of the real program: preloaded
// into Kestrovane (LD_PRELOAD), so the program and its code stay as they
// are. Once the application object exists, it serves the local socket named
// by KV_SCREEN_PROBE, one JSON request a line and one JSON answer a line
// ({"ok": true, ...} or {"ok": false, "error": "..."}), in order:
//
//   {"command": "item", "key": K}      found, showing, its text, the texts it shows,
//                                       whether it has the keyboard, its area in the window
//   {"command": "click", "key": K, "button": "left"|"right"}
//                                       once the item stays put from one frame to the next
//   {"command": "reveal", "key": K}    the page holding the item scrolled until it shows whole
//   {"command": "scroll", "key": K, "contentY": Y}
//                                       where the page that is the item, lies in it or holds it
//                                       stands: its "contentY", "originY", "contentHeight", "height",
//                                       how far it has followed rows of its lists ("followed"), the
//                                       areas in the window of the page ("area"), its scroll bar
//                                       ("bar") and that bar's handle ("handle"), and for a list in
//                                       it the row at its top edge ("row", -1 for none) of how many
//                                       ("rows"); first moved to Y past its origin (within its
//                                       bounds) when Y is given
//   {"command": "resize", "width": W, "height": H}
//   {"command": "picture", "path": P}  a PNG of the window once its frames stop changing
//   {"command": "frame"}               once the window has presented a frame asked for now,
//                                       with the processor time its thread has used by then
//                                       ("processorMs"): how much work came before the frame
//   {"command": "clipboard", "text": T}
//   {"command": "fileDialog", "path": P}  the open file dialog chooses P and is accepted
//                                       ("dialog": false when none is open)
//
// Items are those of the program's Qt Quick window, popups included; input
// is real mouse events on that window.
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSet>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "tests/screens/items/window_items.h"

namespace {

using Reply = std::function<void(QJsonObject)>;

constexpr int kFrameLimitMs = 10'000;
constexpr int kStillLimitMs = 6'000;

QJsonObject failure(const QString& error) { return {{"ok", false}, {"error", error}}; }
QJsonObject success(QJsonObject fields = {}) {
  fields.insert(QStringLiteral("ok"), true);
  return fields;
}

QQuickWindow* programWindow() {
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) return quick;
  }
  return nullptr;
}

// The widget whose native window holds the view: the view is embedded in the
// main window, and sizing that sizes the view.
QWidget* topLevelWidgetOf(QWindow* window) {
  QWindow* top = window;
  while (top->parent()) top = top->parent();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == top) return widget;
  }
  return nullptr;
}

// Calls `step` after each frame the window presents, asking for frames,
// until it returns true or the limit passes (then `timedOut`). The step runs
// from the event loop, not inside the frame's own signal, and never inside
// itself: a click lets events through, frames among them.
void afterFrames(QQuickWindow* window, int limitMs, std::function<bool()> step, std::function<void()> timedOut) {
  struct State {
    bool pending = false;
    bool running = false;
    bool finished = false;
  };
  auto state = std::make_shared<State>();
  auto* context = new QObject(window);
  auto* limit = new QTimer(context);
  limit->setSingleShot(true);
  QObject::connect(limit, &QTimer::timeout, context, [context, state, timedOut] {
    if (state->finished) return;
    state->finished = true;
    context->deleteLater();
    timedOut();
  });
  QObject::connect(window, &QQuickWindow::frameSwapped, context, [context, window, step, state] {
    if (state->pending || state->running || state->finished) return;
    state->pending = true;
    QMetaObject::invokeMethod(
        context,
        [context, window, step, state] {
          state->pending = false;
          if (state->running || state->finished) return;
          state->running = true;
          const bool done = step();
          state->running = false;
          if (done) {
            state->finished = true;
            context->deleteLater();
          } else if (!state->finished) {
            window->update();
          }
        },
        Qt::QueuedConnection);
  });
  limit->start(limitMs);
  window->update();
}

class Probe : public QObject {
 public:
  Probe(const QString& path, QObject* parent) : QObject(parent) {
    QLocalServer::removeServer(path);
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(path)) {
      qWarning("screen probe: cannot listen on %s: %s", qPrintable(path), qPrintable(_server.errorString()));
      return;
    }
    connect(&_server, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _next(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

 private:
  // One request at a time per connection: the next line waits for the answer.
  void _next(QLocalSocket* socket) {
    if (_busy.contains(socket) || !socket->canReadLine()) return;
    const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
    _busy.insert(socket);
    QPointer<QLocalSocket> guarded(socket);
    _handle(request, [this, guarded](QJsonObject answer) {
      if (!guarded) return;
      _busy.remove(guarded);
      guarded->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
      guarded->flush();
      _next(guarded);
    });
  }

  void _handle(const QJsonObject& request, const Reply& reply) {
    const QString command = request.value(QStringLiteral("command")).toString();
    if (command == QLatin1String("clipboard")) {
      QGuiApplication::clipboard()->setText(request.value(QStringLiteral("text")).toString());
      return reply(success());
    }
    if (command == QLatin1String("fileDialog")) return reply(_chooseInFileDialog(request.value(QStringLiteral("path")).toString()));
    QQuickWindow* window = programWindow();
    if (!window) return reply(failure(QStringLiteral("no Qt Quick window")));
    const QString key = request.value(QStringLiteral("key")).toString();
    if (command == QLatin1String("item")) return reply(_describe(*window, key));
    if (command == QLatin1String("click")) {
      const bool right = request.value(QStringLiteral("button")).toString() == QLatin1String("right");
      return _click(window, key, right ? Qt::RightButton : Qt::LeftButton, reply);
    }
    if (command == QLatin1String("reveal")) return _reveal(window, key, reply);
    if (command == QLatin1String("scroll")) {
      return reply(_scroll(*window, key, request.value(QStringLiteral("contentY"))));
    }
    if (command == QLatin1String("resize")) {
      return _resize(window, QSize(request.value(QStringLiteral("width")).toInt(), request.value(QStringLiteral("height")).toInt()),
                     reply);
    }
    if (command == QLatin1String("picture")) return _picture(window, request.value(QStringLiteral("path")).toString(), reply);
    if (command == QLatin1String("frame")) {
      return afterFrames(
          window, kFrameLimitMs,
          [reply] {
            timespec used{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            reply(success({{"processorMs", used.tv_sec * 1e3 + used.tv_nsec / 1e6}}));
            return true;
          },
          [reply] { reply(failure(QStringLiteral("no frame came"))); });
    }
    reply(failure(QStringLiteral("unknown command ") + command));
  }

  static QQuickItem* _shown(const QQuickWindow& window, const QString& key) {
    for (QQuickItem* item : window_items::findAll(window, key)) {
      if (window_items::showing(item)) return item;
    }
    return nullptr;
  }

  // Of several items with the key, the texts are those of the first that shows.
  static QJsonObject _describe(const QQuickWindow& window, const QString& key) {
    QQuickItem* shown = _shown(window, key);
    QQuickItem* item = shown ? shown : window_items::find(window, key);
    if (!item) return success({{"found", false}, {"showing", false}});
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return success({{"found", true},
                    {"showing", shown != nullptr},
                    {"text", item->property("text").toString()},
                    {"texts", QJsonArray::fromStringList(window_items::textsIn(item))},
                    // What is typed reaches it: its own window, not only the
                    // top-level window holding it, is the one keys go to.
                    {"focused", item->hasActiveFocus() && QGuiApplication::focusWindow() == item->window()},
                    {"area", QJsonArray{area.x(), area.y(), area.width(), area.height()}}});
  }

  // A person aims at what stands still: the click waits until the item is in
  // the same place on two frames in a row (a list row that moves, a dialog
  // that grows in).
  static void _click(QQuickWindow* window, const QString& key, Qt::MouseButton button, const Reply& reply) {
    QPointer<QQuickItem> item = _shown(*window, key);
    if (!item) return reply(failure(QStringLiteral("nothing with the key %1 shows").arg(key)));
    auto last = std::make_shared<QRectF>();
    afterFrames(
        window, kFrameLimitMs,
        [window, item, last, button, reply, key] {
          if (!item || !window_items::showing(item)) {
            reply(failure(QStringLiteral("%1 went away before the click").arg(key)));
            return true;
          }
          const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
          if (now != *last) {
            *last = now;
            return false;
          }
          window_items::click(*window, item, button);
          reply(success());
          return true;
        },
        [reply, key] { reply(failure(QStringLiteral("%1 did not stay put for a click").arg(key))); });
  }

  // A page is a Flickable that the user scrolls; a list inside a page may
  // be one too, moved by the page rather than by the user.
  static bool _isPage(const QQuickItem* item) {
    return item->inherits("QQuickFlickable") && item->property("interactive").toBool();
  }

  static QQuickItem* _pageBelow(QQuickItem* item) {
    if (_isPage(item)) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* page = _pageBelow(child)) return page;
    }
    return nullptr;
  }

  static QQuickItem* _listBelow(QQuickItem* item) {
    if (item->inherits("QQuickListView")) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* list = _listBelow(child)) return list;
    }
    return nullptr;
  }

  static QQuickItem* _pageHolding(QQuickItem* item) {
    QQuickItem* page = item->parentItem();
    while (page && !_isPage(page)) page = page->parentItem();
    return page;
  }

  static QJsonObject _scroll(const QQuickWindow& window, const QString& key, const QJsonValue& to) {
    QQuickItem* item = _shown(window, key);
    if (!item) return failure(QStringLiteral("nothing with the key %1 shows").arg(key));
    QQuickItem* page = _pageBelow(item);
    if (!page) page = _pageHolding(item);
    if (!page) return failure(QStringLiteral("%1 is in no page").arg(key));
    if (to.isDouble()) {
      const qreal origin = page->property("originY").toReal();
      const qreal end = origin + std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
      page->setProperty("contentY", std::clamp<qreal>(origin + to.toDouble(), origin, end));
    }
    const auto area = [](const QQuickItem* item) {
      const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      return QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()};
    };
    QJsonObject answer{{"contentY", page->property("contentY").toReal()},
                       {"originY", page->property("originY").toReal()},
                       {"contentHeight", page->property("contentHeight").toReal()},
                       {"height", page->height()},
                       {"followed", page->property("followed").toReal()},
                       {"area", area(page)}};
    // A list inside the page: its row at the page's top edge.
    if (QQuickItem* view = page == item ? nullptr : _listBelow(item)) {
      auto* rows = view->property("contentItem").value<QQuickItem*>();
      const QPointF top = page->mapToItem(rows, QPointF(page->width() / 2, 0));
      int row = -1;
      QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, rows->width() / 2),
                                Q_ARG(qreal, top.y()));
      answer.insert(QStringLiteral("row"), row);
      answer.insert(QStringLiteral("rows"), view->property("count").toInt());
    }
    for (QQuickItem* child : page->childItems()) {
      if (!child->inherits("QQuickScrollBar") || !child->isVisible()) continue;
      answer.insert(QStringLiteral("bar"), area(child));
      if (const auto* handle = child->property("contentItem").value<QQuickItem*>()) {
        answer.insert(QStringLiteral("handle"), area(handle));
      }
    }
    return success(answer);
  }

  // Where the page lays the item out is known once a frame has been
  // polished: the page is scrolled after one frame and answers after the next.
  static void _reveal(QQuickWindow* window, const QString& key, const Reply& reply) {
    auto scrolled = std::make_shared<bool>(false);
    afterFrames(
        window, kFrameLimitMs,
        [window, key, reply, scrolled] {
          if (*scrolled) {
            reply(success());
            return true;
          }
          QQuickItem* item = _shown(*window, key);
          if (!item) {
            reply(failure(QStringLiteral("nothing with the key %1 shows").arg(key)));
            return true;
          }
          if (QQuickItem* page = _pageHolding(item)) {
            const auto* content = page->property("contentItem").value<QQuickItem*>();
            const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
            const qreal height = page->height();
            qreal y = page->property("contentY").toReal();
            if (top + item->height() > y + height) y = top + item->height() - height;
            if (top < y) y = top;
            // A list page's content begins above 0, at its origin.
            const qreal origin = page->property("originY").toReal();
            const qreal end = origin + std::max<qreal>(0, page->property("contentHeight").toReal() - height);
            page->setProperty("contentY", std::clamp<qreal>(y, origin, end));
          }
          *scrolled = true;
          return false;
        },
        [reply] { reply(failure(QStringLiteral("no frame while scrolling"))); });
  }

  static void _resize(QQuickWindow* window, QSize size, const Reply& reply) {
    if (size.isEmpty()) return reply(failure(QStringLiteral("no size")));
    if (QWidget* widget = topLevelWidgetOf(window)) {
      widget->resize(size);
    } else {
      window->resize(size);
    }
    afterFrames(
        window, kFrameLimitMs,
        [window, size, reply] {
          if (window->size() != size) return false;
          reply(success());
          return true;
        },
        [window, reply] {
          reply(failure(QStringLiteral("the window stayed %1 x %2").arg(window->width()).arg(window->height())));
        });
  }

  // Animations run on the program's own clock: the picture is taken once
  // three grabs in a row, a tenth of a second apart, are the same.
  static void _picture(QQuickWindow* window, const QString& path, const Reply& reply) {
    struct Still {
      QImage last;
      int same = 0;
    };
    auto still = std::make_shared<Still>();
    auto* timer = new QTimer(window);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, timer, [window, timer, still, started, path, reply] {
      const QImage image = window->grabWindow();
      still->same = (!image.isNull() && image == still->last) ? still->same + 1 : 0;
      still->last = image;
      const bool settled = still->same >= 2;
      if (!settled && started->elapsed() < kStillLimitMs) return;
      timer->deleteLater();
      QDir().mkpath(QFileInfo(path).absolutePath());
      if (image.isNull() || !image.save(path, "PNG")) return reply(failure(QStringLiteral("could not save ") + path));
      reply(success({{"still", settled}}));
    });
    timer->start(100);
  }

  // As a person types the path into the dialog's name field and opens it;
  // the dialog checks the choice itself.
  static QJsonObject _chooseInFileDialog(const QString& path) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return failure(QStringLiteral("the file dialog has no name field"));
      name->setText(path);
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) return failure(QStringLiteral("the file dialog did not take ") + path);
      return success();
    }
    // The test asks again: the dialog opens a moment after the tap for it.
    QJsonObject none = failure(QStringLiteral("no file dialog is open"));
    none.insert(QStringLiteral("dialog"), false);
    return none;
  }

  QLocalServer _server;
  QSet<QLocalSocket*> _busy;
};

void startProbe() {
  const QString path = qEnvironmentVariable("KV_SCREEN_PROBE");
  if (path.isEmpty()) return;
  // Once the application object is whole and its loop runs; a start that
  // only hands over to a running copy has no screens to drive.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [path] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) new Probe(path, QCoreApplication::instance());
      },
      Qt::QueuedConnection);
}

// Runs as the program loads the probe, before its main.
[[maybe_unused]] const bool registered = [] {
  qAddPreRoutine(startProbe);
  return true;
}();

}  // namespace
