// The shared page elements' measurements, the theme's font and its shadows.
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "screens/theme/box_shadow.h"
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

// A shadow is drawn in pieces: on the screen they make the picture that
// painting the whole shadow at once gives, for a device row's, a shorter row's
// that shares its pieces, a dialog's and one too small to cut.
TEST(BoxShadow, ItsPiecesMakeTheWholePicture) {
  ScreenRig rig(QSize(900, 300));
  rig.show(R"(
    Rectangle {
      color: "white"
      width: 900; height: 300
      BoxShadow { objectName: "row"; x: 4; y: 6; width: 812; height: 86; blur: 6; radius: 12; color: "#09101828" }
      BoxShadow { objectName: "shorter"; x: 620; y: 190; width: 240; height: 60; blur: 6; radius: 12; color: "#09101828" }
      BoxShadow { objectName: "dialog"; x: 10; y: 100; width: 530; height: 190; blur: 30; radius: 10; color: "#29101828" }
      BoxShadow { objectName: "small"; x: 600; y: 120; width: 30; height: 24; blur: 6; radius: 12; color: "#40000000" }
    })");
  rig.waitForFrame();
  const QImage shown = rig.grab().convertToFormat(QImage::Format_ARGB32);
  for (const char* name : {"row", "shorter", "dialog", "small"}) {
    SCOPED_TRACE(name);
    auto* shadow = qobject_cast<BoxShadow*>(rig.find(name));
    ASSERT_NE(shadow, nullptr);
    const QSize size = shadow->size().toSize();
    QImage whole(size, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    shadow->paint(&painter, shadow->size());
    painter.end();
    QImage expected(size, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    QPainter onWhite(&expected);
    onWhite.drawImage(0, 0, whole);
    onWhite.end();
    const QPoint at = shadow->position().toPoint();
    int differing = 0;
    int largest = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const QRgb a = shown.pixel(at.x() + x, at.y() + y);
        const QRgb b = expected.pixel(x, y);
        const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                         std::abs(qBlue(a) - qBlue(b))});
        if (difference > 1) ++differing;
        largest = std::max(largest, difference);
      }
    }
    EXPECT_EQ(differing, 0) << "largest difference " << largest;
    // It is a shadow: the inside is darker than white.
    EXPECT_LT(qRed(shown.pixel(at.x() + size.width() / 2, at.y() + size.height() / 2)), 255);
  }
}

}  // namespace
