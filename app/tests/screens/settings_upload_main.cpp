// The browser receiver as a person starts it: the real screens on the real
// controller (over the controller tests' host, which publishes uploads with
// the host's own code), the Settings section's button clicked through the
// window. Prints one JSON line with the address and code the panel shows and
// the receive folder; after each upload, one line with the rows the Files
// section then shows. Ends when its standard input closes; a picture of
// each step goes into OUTPUT_FOLDER.
//
//   kv_settings_upload OUTPUT_FOLDER
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSocketNotifier>

#include "controllers/kestrovane_controller.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/section_setup.h"

namespace {

using namespace screen_testing;

void printLine(const QJsonObject& object) {
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
  std::fflush(stdout);
}

void scrollToEnd(ScreenRig& rig) {
  QQuickItem* page = shownSection(rig);
  page->setProperty("contentY", std::max(0.0, page->property("contentHeight").toDouble() - page->height()));
  rig.waitForFrame();
}

int fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const QString output = arguments.value(1, QStringLiteral("test-output/settings-upload"));
  QDir().mkpath(output);

  ScreenRig rig;
  rig.startOnMainScreen();
  showSection(rig, QStringLiteral("settings"));
  rig.settle();
  scrollToEnd(rig);
  if (!rig.showing(QStringLiteral("qa-start-web-receiver"))) return fail("no start button in Settings");
  rig.click(QStringLiteral("qa-start-web-receiver"));
  if (!rig.waitFor([&] { return rig.showing(QStringLiteral("copy-web-receiver-code")); })) {
    return fail("the browser receiver did not start");
  }
  rig.settle();
  scrollToEnd(rig);
  rig.grab().save(output + QStringLiteral("/settings-receiver-running.png"));
  printLine({{"url", rig.find(QStringLiteral("qa-web-receiver-url"))->property("text").toString()},
             {"code", rig.find(QStringLiteral("qa-web-receiver-code"))->property("text").toString()},
             {"receiveFolder", rig.fixture().receiveFolder()}});

  bool inputClosed = false;
  QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, stdin) == nullptr) {
      inputClosed = true;
      input.setEnabled(false);
    }
  });

  qsizetype reported = 0;
  while (!inputClosed) {
    rig.waitFor([&] { return inputClosed || rig.controller().history().size() > reported; },
                std::chrono::seconds(1));
    if (rig.controller().history().size() <= reported) continue;
    reported = rig.controller().history().size();
    // The overlay that tells of the arrival comes first; closed, Files shows
    // what came.
    if (rig.waitFor([&] { return rig.showing(QStringLiteral("received-preview-close")); }, std::chrono::seconds(5))) {
      rig.settle();
      rig.grab().save(output + QStringLiteral("/received-overlay.png"));
      rig.click(QStringLiteral("received-preview-close"));
      rig.settle();
    }
    showSection(rig, QStringLiteral("files"));
    rig.settle();
    rig.grab().save(output + QStringLiteral("/files-after-upload.png"));
    QJsonArray rows;
    for (const TransferRecord& record : rig.controller().history()) {
      for (const ReceivedFile& file : record.receivedFiles) {
        QQuickItem* row = rig.find(QStringLiteral("open-received-file-") + file.location);
        rows.append(QJsonObject{{"peer", record.peerName},
                                {"name", file.name},
                                {"location", file.location},
                                {"size", double(file.size)},
                                {"shown", row != nullptr && ScreenRig::showing(row)},
                                {"texts", QJsonArray::fromStringList(textsIn(row))}});
      }
    }
    printLine({{"files", rows}});
  }
  return 0;
}
