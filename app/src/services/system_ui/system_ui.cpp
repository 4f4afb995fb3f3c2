/*
 * Turns each system-bar or haptic call into one text line appended to the request list, in call
 * order, so a test can compare requests() with the strings it expects.
 */
#include "services/system_ui/system_ui.h"

namespace system_ui {
namespace {

QString iconsName(Icons icons) { return icons == Icons::light ? QStringLiteral("light") : QStringLiteral("dark"); }

// Colours come out as upper-case #AARRGGBB with alpha first, so an opaque red reads "#FFFF0000".
QString colourName(const QColor& colour) { return colour.name(QColor::HexArgb).toUpper(); }

}  // namespace

void SystemUi::setMode(Mode mode) {
  _requests.append(mode == Mode::edgeToEdge ? QStringLiteral("mode edge to edge") : QStringLiteral("mode full screen"));
}

void SystemUi::setBarStyle(const BarStyle& style) {
  _requests.append(QStringLiteral("style navigation %1 %2, status %3 %4")
                       .arg(colourName(style.navigationBar), iconsName(style.navigationIcons),
                            colourName(style.statusBar), iconsName(style.statusIcons)));
}

void SystemUi::hapticTapMedium() { _requests.append(QStringLiteral("haptic medium")); }

}  // namespace system_ui
