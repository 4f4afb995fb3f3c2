import QtQuick
import Kestrovane

// A copy button of the browser receiver panel. The box behind it is in the
// hover tint already, so hovering tints it with brand blue instead, and
// keyboard focus adds a brand-blue ring.
IconButton {
    id: button

    readonly property color blue: KestrovaneTheme.brandBlue

    side: 32
    iconSize: 17
    iconColor: KestrovaneTheme.brandBlue
    iconData: TablerIconData.copy

    background: Rectangle {
        radius: width / 2
        color: Qt.rgba(button.blue.r, button.blue.g, button.blue.b, button.down ? 0.2 : 0.12)
        border.width: button.visualFocus ? 2 : 0
        border.color: KestrovaneTheme.brandBlue
        visible: button.enabled && (button.hovered || button.visualFocus || button.down)
    }
}
