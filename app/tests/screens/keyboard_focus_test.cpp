// Tab over the real screens: the stops in the layout's order at both sizes,
// Shift+Tab back the same way, a dialog, an overlay or a page over the screen
// keeping the keyboard to itself, and the focus ring drawn around every stop
// the keyboard reaches and nowhere else.
#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "screens/theme/keyboard_focus.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/screen_states.h"

namespace {

using screen_testing::narrowWindow;
using screen_testing::ScreenRig;
using screen_testing::ScreenState;
using screen_testing::wideWindow;

const ScreenState& state(const char* name) {
  for (const ScreenState& state : screen_testing::screenStates()) {
    if (qstrcmp(state.name, name) == 0) return state;
  }
  throw std::invalid_argument(name);
}

QQuickItem* ring(ScreenRig& rig) { return rig.find(QStringLiteral("focus-ring")); }

// A stop as the cases name it: its key, and after a colon its accessible
// name where rows share a key.
QString stopName(QQuickItem* item) {
  const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return item->objectName() + QLatin1Char(':') + (accessible ? accessible->text(QAccessible::Name) : QString());
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// The ring is around the focused control (or just inside its edge), the
// control lies inside the window, and the ring's line shows in the picture
// at the middle of its top and bottom edges, standing out from what is just
// outside it.
void expectRingAround(ScreenRig& rig, QQuickItem* focused) {
  QQuickItem* shownRing = ring(rig);
  ASSERT_NE(shownRing, nullptr);
  ASSERT_TRUE(shownRing->isVisible());
  ASSERT_EQ(shownRing->parentItem(), focused);
  // Each of its sides within a few pixels of the control's.
  EXPECT_NEAR(shownRing->x(), 0, 4);
  EXPECT_NEAR(shownRing->y(), 0, 4);
  EXPECT_NEAR(shownRing->x() + shownRing->width(), focused->width(), 4);
  EXPECT_NEAR(shownRing->y() + shownRing->height(), focused->height(), 4);
  const QRectF inWindow = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
  EXPECT_TRUE(QRectF(QPointF(0, 0), rig.window().size()).contains(inWindow)) << inWindow.x() << "," << inWindow.y();
  const QImage picture = rig.grab();
  const qreal scale = picture.width() / rig.window().width();
  const QColor line = shownRing->property("border").value<QObject*>()->property("color").value<QColor>();
  const qreal middle = shownRing->width() / 2;
  // Into the line, and two pixels outside it.
  for (const auto& [onLine, outside] :
       {std::pair{1.0, -2.0}, std::pair{shownRing->height() - 1, shownRing->height() + 2}}) {
    const QPoint at = (shownRing->mapToScene(QPointF(middle, onLine)) * scale).toPoint();
    const QColor drawn = picture.pixelColor(at);
    EXPECT_TRUE(near(drawn, line)) << "no ring at " << at.x() << "," << at.y() << ": " << qPrintable(drawn.name());
    const QPoint beyond = (shownRing->mapToScene(QPointF(middle, outside)) * scale).toPoint();
    if (!picture.rect().contains(beyond)) continue;
    EXPECT_GE(KeyboardFocus::contrast(drawn, picture.pixelColor(beyond)), KeyboardFocus::kLeastContrast)
        << "the ring at " << at.x() << "," << at.y() << " does not stand out from "
        << qPrintable(picture.pixelColor(beyond).name());
  }
}

// Tab from where the state leaves the focus until it comes back to the first
// stop; the ring is checked at every stop. The stops' names.
QStringList walk(ScreenRig& rig, QList<QQuickItem*>& items) {
  QStringList names;
  screen_testing::walkTabStops(rig, [&](int, QQuickItem* focused) {
    items.append(focused);
    names.append(stopName(focused));
    expectRingAround(rig, focused);
  });
  return names;
}

struct Walk {
  const char* state;
  QSize size;
  // Each stop's name begins with this.
  QStringList stops;
};

TEST(KeyboardFocus, TabGoesRoundInTheLayoutsOrderWithTheRingOnEveryStopAndShiftTabGoesBack) {
  const QStringList sidebar{"qa-sidebar-nearby", "qa-sidebar-activity", "qa-sidebar-files", "qa-sidebar-settings",
                            "qa-sidebar-about"};
  const QStringList bottomBar{"qa-mobile-nav-nearby", "qa-mobile-nav-activity", "qa-mobile-nav-files",
                              "mobile-nav-about"};
  const QStringList devices{"qa-device-office", "qa-device-pixel", "qa-device-studio"};
  // Each row's remove button before the buttons below the list.
  const QStringList removes{"qa-remove-selected-file:Remove holiday.jpg",
                            "qa-remove-selected-file:Remove Quarterly report.pdf",
                            "qa-remove-selected-file:Remove backup.tar.gz"};
  const QStringList adds{"add-files-button", "add-folder-button", "add-clipboard-button"};
  const QStringList settingRows{"qa-device-name-setting", "qa-receive-folder-setting", "qa-visibility-row",
                                "qa-auto-accept-row",     "qa-launch-at-startup-row",  "qa-start-web-receiver"};
  const std::vector<Walk> walks{
      {"main-empty", wideWindow, sidebar + QStringList{"refresh-devices-button"}},
      {"main-empty", narrowWindow, QStringList{"qa-mobile-settings", "refresh-devices-button"} + bottomBar},
      {"nearby-selection", wideWindow,
       sidebar + QStringList{"refresh-devices-button"} + devices + removes + adds + QStringList{"qa-send-button"}},
      // Narrow, "Send files" stands above the add buttons.
      {"nearby-selection", narrowWindow,
       QStringList{"qa-mobile-settings", "refresh-devices-button"} + devices + removes + QStringList{"qa-send-button"} +
           adds + bottomBar},
      // From the section's own entry, which was clicked.
      {"settings", wideWindow, QStringList{"qa-sidebar-about"} + settingRows + sidebar.mid(0, 4)},
      {"settings", narrowWindow, settingRows + bottomBar + QStringList{"qa-mobile-settings"}},
      // The ring on the cards' own colours.
      {"nearby-cards", wideWindow,
       sidebar + QStringList{"refresh-devices-button", "qa-device-office", "qa-device-studio", "qa-pause-transfer",
                             "qa-cancel-transfer", "dismiss-outgoing-transfer-success"}},
      // Dialogs, overlays and pages keep the keyboard to themselves.
      {"settings-device-name-dialog",
       wideWindow,
       {"qa-text-setting-field", "qa-text-setting-cancel", "qa-text-setting-save"}},
      {"approval-overlay", narrowWindow, {"incoming-decline-button", "incoming-accept-button"}},
      // A dialog over an overlay.
      {"preview-clipboard-text",
       wideWindow,
       {"clipboard-text-dialog-close", "clipboard-text-dialog-content", "clipboard-text-dialog-done"}},
      {"changelog", wideWindow, {"changelog-back"}},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(QStringLiteral("%1 at %2 wide").arg(QLatin1String(w.state)).arg(w.size.width()).toStdString());
    ScreenRig rig(w.size);
    state(w.state).setUp(rig);
    QList<QQuickItem*> items;
    const QStringList names = walk(rig, items);
    bool inOrder = names.size() == w.stops.size();
    for (qsizetype i = 0; inOrder && i < names.size(); ++i) inOrder = names[i].startsWith(w.stops[i]);
    EXPECT_TRUE(inOrder) << "stops: " << qPrintable(names.join(QStringLiteral(", ")));
    if (!inOrder) continue;
    // Back the same way, round to where it began.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
      rig.pressKey(Qt::Key_Backtab);
      rig.settle();
      ASSERT_EQ(rig.window().activeFocusItem(), items[i]) << "back to stop " << i + 1;
      EXPECT_TRUE(ring(rig)->isVisible());
    }
  }
}

TEST(KeyboardFocus, TheRingShowsOnlyWhileTheKeyboardHoldsTheFocus) {
  ScreenRig rig(wideWindow);
  state("nearby-selection").setUp(rig);
  // A click focuses the section's entry without the ring.
  rig.click(QStringLiteral("qa-sidebar-nearby"));
  rig.settle();
  EXPECT_FALSE(ring(rig)->isVisible());
  rig.pressKey(Qt::Key_Tab);
  rig.settle();
  EXPECT_EQ(rig.window().activeFocusItem(), rig.find(QStringLiteral("qa-sidebar-activity")));
  expectRingAround(rig, rig.window().activeFocusItem());
  rig.click(QStringLiteral("qa-device-pixel"));
  rig.settle();
  EXPECT_FALSE(ring(rig)->isVisible());

  // The focused control goes (Space removes the file its button stands for):
  // the ring goes with it, and Tab goes on from where it was.
  QQuickItem* remove = rig.findAll(QStringLiteral("qa-remove-selected-file")).value(1);
  ASSERT_NE(remove, nullptr);
  QMetaObject::invokeMethod(remove, "forceActiveFocus", Q_ARG(Qt::FocusReason, Qt::TabFocusReason));
  rig.settle();
  expectRingAround(rig, remove);
  rig.pressKey(Qt::Key_Space);
  rig.settle();
  ASSERT_EQ(rig.findAll(QStringLiteral("qa-remove-selected-file")).size(), 2);
  EXPECT_FALSE(ring(rig)->isVisible());
  rig.pressKey(Qt::Key_Tab);
  rig.settle();
  QQuickItem* focused = rig.window().activeFocusItem();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused->activeFocusOnTab()) << qPrintable(focused->objectName());
  expectRingAround(rig, focused);

  // The window narrows: "Send files" spans the panel, and the ring with it.
  QQuickItem* send = rig.find(QStringLiteral("qa-send-button"));
  QMetaObject::invokeMethod(send, "forceActiveFocus", Q_ARG(Qt::FocusReason, Qt::TabFocusReason));
  rig.settle();
  const qreal wideWidth = send->width();
  rig.resize(narrowWindow);
  rig.settle();
  ASSERT_GT(send->width(), wideWidth);
  expectRingAround(rig, send);
}

TEST(KeyboardFocus, ADialogOpenedFromTheKeyboardGivesTheRingBackWhenItCloses) {
  ScreenRig rig(wideWindow);
  state("settings").setUp(rig);
  QQuickItem* row = rig.find(QStringLiteral("qa-device-name-setting"));
  rig.pressKey(Qt::Key_Tab);
  rig.pressKey(Qt::Key_Tab);
  rig.settle();
  ASSERT_EQ(rig.window().activeFocusItem(), row);
  rig.pressKey(Qt::Key_Space);
  rig.settle();
  ASSERT_TRUE(rig.showing(QStringLiteral("qa-text-setting-field")));
  rig.pressKey(Qt::Key_Escape);
  rig.settle();
  ASSERT_FALSE(rig.showing(QStringLiteral("qa-text-setting-field")));
  EXPECT_EQ(rig.window().activeFocusItem(), row);
  expectRingAround(rig, row);
}

}  // namespace
