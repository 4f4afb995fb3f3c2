import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// The received preview's close button.
AbstractButton {
    id: button

    property bool compact: false

    objectName: "received-preview-close"
    implicitWidth: compact ? 40 : 28
    implicitHeight: compact ? 40 : 28
    padding: 0
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.text: "Close preview"
    ToolTip.delay: 500
    Accessible.name: "Close preview"

    background: Rectangle {
        radius: 6
        color: button.hovered || button.visualFocus ? KestrovaneTheme.hoverTint : "transparent"
    }
    contentItem: Item {
        TablerIcon {
            anchors.centerIn: parent
            icon: TablerIconData.x
            size: button.compact ? 20 : 16
            color: KestrovaneTheme.secondaryGrey
        }
    }
}
