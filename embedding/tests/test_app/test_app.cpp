// An application library for the engine tests. It reports what its entry
// point received to the host, answers echoes, and puts content of its own
// into the window, whose destructor is code of this library.
#include <QQmlComponent>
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

class ReleaseProbe : public QObject {
 public:
  using QObject::QObject;
  ~ReleaseProbe() override {
    qputenv("KV_TEST_APP_RELEASED", "1");
    (new LateProbe())->deleteLater();
  }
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
  new ReleaseProbe(root);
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
