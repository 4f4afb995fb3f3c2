// What assistive technology reads of the real screens, through the window's
// accessibility tree: the status texts, the current section marked
// selected, a greyed-out button reported disabled, and a control read as
// one whole with its shown texts as its description.
#include <optional>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/screen_states.h"

namespace {

using screen_testing::narrowWindow;
using screen_testing::ScreenRig;
using screen_testing::ScreenState;
using screen_testing::wideWindow;

void setUp(ScreenRig& rig, const char* name) {
  for (const ScreenState& state : screen_testing::screenStates()) {
    if (qstrcmp(state.name, name) == 0) return state.setUp(rig);
  }
  FAIL() << name;
}

struct Node {
  QAccessible::Role role;
  QString name;
  QString description;
  QAccessible::State state;
  int children;
};

void collect(QAccessibleInterface* node, QList<Node>& nodes) {
  if (node == nullptr || node->state().invisible) return;
  nodes.append({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description), node->state(),
                node->childCount()});
  for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), nodes);
}

// The shown part of the window's tree, as a screen reader walks it.
QList<Node> tree(ScreenRig& rig) {
  QList<Node> nodes;
  collect(QAccessible::queryAccessibleInterface(&rig.window()), nodes);
  return nodes;
}

std::optional<Node> named(const QList<Node>& nodes, QAccessible::Role role, const QString& name) {
  for (const Node& node : nodes) {
    if (node.role == role && node.name == name) return node;
  }
  return std::nullopt;
}

TEST(Accessibility, StatusTextsAndSizesAreReadOut) {
  struct Case {
    const char* state;
    QStringList texts;
  };
  for (const Case& c : {Case{"main-empty", {"Looking for nearby devices", "Ready to share on this network"}},
                        Case{"nearby-selection", {"Ready to send", "3 files · 14.5 MB", "2.3 MB", "To Office PC"}}}) {
    SCOPED_TRACE(c.state);
    ScreenRig rig(wideWindow);
    setUp(rig, c.state);
    const QList<Node> nodes = tree(rig);
    for (const QString& text : c.texts) EXPECT_TRUE(named(nodes, QAccessible::StaticText, text)) << qPrintable(text);
  }
}

TEST(Accessibility, TheCurrentSectionIsTheSelectedEntry) {
  struct Case {
    QSize size;
    QString activity;
  };
  for (const Case& c : {Case{wideWindow, "qa-sidebar-activity"}, Case{narrowWindow, "qa-mobile-nav-activity"}}) {
    SCOPED_TRACE(c.size.width());
    ScreenRig rig(c.size);
    rig.startOnMainScreen();
    const auto selected = [&rig](const char* name) {
      const std::optional<Node> entry = named(tree(rig), QAccessible::Button, QString::fromLatin1(name));
      EXPECT_TRUE(entry && entry->state.selectable) << name;
      return entry && entry->state.selected;
    };
    EXPECT_TRUE(selected("Nearby"));
    EXPECT_FALSE(selected("Activity"));
    rig.click(c.activity);
    rig.settle();
    EXPECT_FALSE(selected("Nearby"));
    EXPECT_TRUE(selected("Activity"));
  }
}

TEST(Accessibility, AGreyedOutButtonIsReportedDisabled) {
  ScreenRig rig(wideWindow);
  setUp(rig, "nearby-selection");
  const auto sendDisabled = [&rig] {
    const std::optional<Node> send = named(tree(rig), QAccessible::Button, QStringLiteral("Send files"));
    EXPECT_TRUE(send);
    return send && send->state.disabled;
  };
  EXPECT_FALSE(sendDisabled());
  // No recipient left: the button greys out.
  rig.click(QStringLiteral("qa-device-office"));
  rig.settle();
  ASSERT_FALSE(rig.find(QStringLiteral("qa-send-button"))->isEnabled());
  EXPECT_TRUE(sendDisabled());
}

TEST(Accessibility, AControlIsOneWholeWithWhatItShowsAsItsDescription) {
  ScreenRig rig(wideWindow);
  setUp(rig, "nearby-selection");
  const QList<Node> nodes = tree(rig);
  const std::optional<Node> device = named(nodes, QAccessible::Button, QStringLiteral("Studio MacBook, available"));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->children, 0);
  // Its name in its own text is not said twice.
  EXPECT_EQ(device->description, QStringLiteral("macOS"));
  // The texts inside controls are not read again on their own.
  EXPECT_FALSE(named(nodes, QAccessible::StaticText, QStringLiteral("Studio MacBook")));
  EXPECT_FALSE(named(nodes, QAccessible::StaticText, QStringLiteral("macOS")));
}

}  // namespace
