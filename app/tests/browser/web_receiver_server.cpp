// Runs the browser receiver for the browser test (and for trying the page by
// hand): uploads are published by a stand-in host into <root>/received.
// Prints one JSON line with the page address and the code, then one line per
// upload; ends when its standard input closes.
//
//   kv_web_receiver_server --root DIR [--device-name NAME] [--logo FILE.png]
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <qcoro/qcorotask.h>

#include "embedding/messenger.h"
#include "services/platform_service.h"
#include "services/web_receiver/web_receive_service.h"
#include "tests/support/await.h"
#include "tests/support/fake_receive_host.h"

namespace {

// A 1 by 1 PNG, for runs without the logo file.
constexpr char fallbackLogo[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

void printLine(const QJsonObject& object) {
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser options;
  options.addHelpOption();
  options.addOption({"root", "Folder for staging and received files.", "dir"});
  options.addOption({"device-name", "Name shown on the page.", "name", "Kestrovane test"});
  options.addOption({"logo", "PNG shown on the page.", "file"});
  options.process(app);
  if (!options.isSet("root")) {
    std::fputs("--root is required\n", stderr);
    return 2;
  }
  const QString root = QDir(options.value("root")).absolutePath();

  QByteArray logo = QByteArray::fromBase64(fallbackLogo);
  if (options.isSet("logo")) {
    QFile file(options.value("logo"));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
      return 2;
    }
    logo = file.readAll();
  }

  embedding::MessengerPair messengers;
  test_support::FakeReceiveHost host(messengers.host(), root + QStringLiteral("/received"));
  PlatformService platform(messengers.app());
  WebReceiveService service(
      options.value("device-name"), logo,
      [](const QList<ReceivedFile>& files) {
        QJsonArray list;
        for (const ReceivedFile& file : files) {
          list.append(QJsonObject{{"name", file.name},
                                  {"location", file.location},
                                  {"size", double(file.size)}});
        }
        printLine({{"uploaded", list}});
      },
      platform, root + QStringLiteral("/support/web-receiver"));

  test_support::await(service.prepareAddress());
  const WebReceiverSession session = test_support::await(service.start());
  printLine({{"url", session.url},
             {"code", session.code},
             {"receiveFolder", host.receiveFolder()}});

  QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, stdin) == nullptr) app.quit();
  });
  const int status = app.exec();
  test_support::await(service.stop());
  return status;
}
