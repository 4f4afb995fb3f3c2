// The shared page elements' measurements and the theme's font.
#include <QFontInfo>
#include <QImage>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "tests/screens/support/screen_rig.h"

namespace {

using screen_testing::ScreenRig;

TEST(PageHeading, KeepsItsRowHeightsWithOrWithoutItsExtras) {
  ScreenRig rig(QSize(900, 600));
  rig.show(R"(
    Column {
      width: 800
      PageHeading { objectName: "plain-wide"; width: parent.width; title: "Received items"; subtitle: "Files" }
      PageHeading { objectName: "full-wide"; width: parent.width; title: "Recent activity"; subtitle: "Transfers"
        subtitleKey: "the-subtitle"
        companion: Component { Rectangle { width: 60; height: 30 } }
        lead: Component { Rectangle { width: 20; height: 20 } }
        action: Component { Rectangle { width: 40; height: 40 } } }
      PageHeading { objectName: "plain-compact"; width: parent.width; wide: false; title: "Received items"; subtitle: "Files" }
    })");
  rig.settle();
  EXPECT_EQ(rig.find("plain-wide")->height(), 40 + 5 + 24 + 28);
  EXPECT_EQ(rig.find("full-wide")->height(), 40 + 5 + 24 + 28);
  EXPECT_EQ(rig.find("plain-compact")->height(), 40 + 5 + 24 + 22);
  ASSERT_NE(rig.find("the-subtitle"), nullptr);
  EXPECT_EQ(rig.find("the-subtitle")->property("text").toString(), "Transfers");
}

TEST(EmptyState, IsAtLeastItsMinimumHighWithAOneLineMessage) {
  ScreenRig rig(QSize(900, 600));
  rig.show(R"(
    Column {
      EmptyState { objectName: "wide"; width: 700; title: "No received items"; message: "One line." }
      EmptyState { objectName: "compact"; width: 350; wide: false; title: "No received items"; message: "One line." }
    })");
  EXPECT_EQ(rig.find("wide")->height(), 260);
  EXPECT_EQ(rig.find("compact")->height(), 220);
}

TEST(HeaderIconButton, WithoutAnActionIsDisabledAndStillPaintsItsIcon) {
  ScreenRig rig(QSize(200, 100));
  rig.show(R"(
    Row {
      HeaderIconButton { objectName: "off"; tooltip: "Clear"; iconData: TablerIconData.x; iconColor: "#B42318" }
      HeaderIconButton { objectName: "on"; tooltip: "Clear"; iconData: TablerIconData.x; iconColor: "#B42318"
                         property int presses: 0; pressAction: function() { presses += 1 } }
    })");
  QQuickItem* off = rig.find("off");
  QQuickItem* on = rig.find("on");
  EXPECT_EQ(off->size(), QSizeF(40, 40));
  EXPECT_FALSE(off->isEnabled());
  EXPECT_TRUE(on->isEnabled());
  rig.click(on);
  rig.click(off);
  EXPECT_EQ(on->property("presses").toInt(), 1);

  const QImage image = rig.grab();
  const QRgb centre = image.pixel(20, 20);  // where the x's lines cross
  EXPECT_GT(qRed(centre), 150);
  EXPECT_LT(qGreen(centre), 80);
}

TEST(Theme, TextsAreSetInRoboto) {
  ScreenRig rig(QSize(300, 100));
  rig.show(R"(ThemedText { objectName: "text"; role: KestrovaneTheme.largeHeadline; text: "Kestrovane" })");
  const QFont font = rig.find("text")->property("font").value<QFont>();
  EXPECT_EQ(font.family(), "Roboto");
  EXPECT_EQ(QFontInfo(font).family(), "Roboto") << "the font falls back; is fonts-roboto-unhinted installed?";
  EXPECT_EQ(font.pixelSize(), 29);
  EXPECT_EQ(font.weight(), 700);
  EXPECT_EQ(rig.find("text")->property("textFormat").toInt(), 0 /* Text.PlainText */);
}

}  // namespace
