// An application library for the engine tests. It reports what its entry
// point received to the host, answers echoes, and puts content of its own
// into the window, whose destructor is code of this library and starts a
// teardown that the engine's stop waits for.
#include <QQmlComponent>
#include <QTimer>
#include <qqml.h>
#include <QQuickItem>
#include <QQuickWindow>

#include "embedding/codec.h"
#include "embedding/engine.h"

namespace {

// Deleted later by the release, as a closed socket of the application is.
class LateProbe : public QObject {
 public:
  ~LateProbe() override { qputenv("KV_TEST_APP_LATE_RELEASED", "1"); }
};

// Its teardown takes a moment on the event loop, then tells the host through
// the messenger; with "--endless-teardown" it never ends.
class ReleaseProbe : public QObject {
 public:
  ReleaseProbe(QObject* parent, embedding::AppContext& context, bool endless)
      : QObject(parent), context_(context), endless_(endless) {}
  ~ReleaseProbe() override {
    qputenv("KV_TEST_APP_RELEASED", "1");
    (new LateProbe())->deleteLater();
    std::shared_ptr<void> hold = context_.holdStop();
    if (endless_) {
      new std::shared_ptr<void>(std::move(hold));  // never dropped
      return;
    }
    embedding::BinaryMessenger* messenger = &context_.messenger();
    QTimer::singleShot(50, QCoreApplication::instance(),
                       [hold, messenger] { messenger->send("test/teardown", QByteArray("ended")); });
  }

 private:
  embedding::AppContext& context_;
  bool endless_;
};

// A QML type of the library's own, as real applications register them.
class Badge : public QQuickItem {
 public:
  using QQuickItem::QQuickItem;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int kestrovane_app_main(
    embedding::AppContext* context, int argc, const char* const* argv) {
  using namespace embedding;
  ValueList arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(std::string(argv[i]));
  context->messenger().send("test/started", encodeValue(ValueMap{
                                                {"arguments", arguments},
                                                {"terminated", argv[argc] == nullptr},
                                                {"assets", context->assetsPath().toStdString()},
                                            }));
  context->messenger().setMessageHandler(
      "test/echo", [](const QByteArray& message, BinaryReply reply) { reply(message); });

  QQuickItem* root = context->window().contentItem();
  new ReleaseProbe(root, *context, argc > 0 && std::string(argv[0]) == "--endless-teardown");
  qmlRegisterType<Badge>("Kestrovane.Test", 1, 0, "Badge");
  QQmlComponent component(&context->qmlEngine());
  component.setData(
      "import QtQuick\nimport Kestrovane.Test\n"
      "Rectangle { color: \"#f4f6f8\"; width: 100; height: 100; Badge {} }",
      QUrl());
  auto* item = qobject_cast<QQuickItem*>(component.create());
  if (!item) return 2;
  item->setParentItem(root);
  item->setParent(root);

  // Asked to fail, it does so after making its content, which must still go.
  if (argc > 0 && std::string(argv[0]) == "--fail") return 7;
  return 0;
}
