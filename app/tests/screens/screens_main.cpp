// The screens program: renders named states of the screens into PNG files,
// at 1280 x 720 (the main window) and 390 x 844 (a narrow window), for a
// person to look at. A state is one row of the table below. The states
// walked with Tab also give a picture at each stop until the focus has gone
// round once, in tab/<state>-<size>-<stop>.png.
//
//   kv_screens [OUTPUT_FOLDER] [NAME_FILTER]
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QQuickItem>

#include "controllers/kestrovane_controller.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/screen_states.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const QString output = arguments.size() > 1 ? arguments[1] : QStringLiteral("test-output/screens");
  const QString filter = arguments.size() > 2 ? arguments[2] : QString();
  QDir().mkpath(output);

  int written = 0, failed = 0;
  for (const screen_testing::ScreenState& state : screen_testing::screenStates()) {
    if (!filter.isEmpty() && !QString::fromLatin1(state.name).contains(filter)) continue;
    for (const QSize size : state.sizes) {
      screen_testing::ScreenRig rig(size);
      state.setUp(rig);
      rig.waitForPictures();
      const QString name = QStringLiteral("%1-%2x%3").arg(QLatin1String(state.name)).arg(size.width()).arg(size.height());
      const auto save = [&](const QString& path) {
        const QImage image = rig.grab();
        if (image.isNull() || !image.save(path)) {
          std::fprintf(stderr, "could not write %s\n", qPrintable(path));
          ++failed;
        } else {
          std::printf("%s\n", qPrintable(path));
          ++written;
        }
      };
      save(QStringLiteral("%1/%2.png").arg(output, name));
      if (!state.tabWalk) continue;
      QDir().mkpath(output + QStringLiteral("/tab"));
      const int stops = screen_testing::walkTabStops(rig, [&](int stop, QQuickItem*) {
        rig.waitForPictures();
        save(QStringLiteral("%1/tab/%2-%3.png").arg(output, name).arg(stop, 2, 10, QLatin1Char('0')));
      });
      if (stops < 0) {
        std::fprintf(stderr, "%s: the focus did not go round\n", qPrintable(name));
        ++failed;
      }
    }
  }
  std::printf("%d passed, %d failed\n", written, failed);
  return failed == 0 && written > 0 ? 0 : 1;
}
