import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// A square icon button of a given side with its tooltip as its accessible
// name; while hovered or focused a round tint lies behind the icon.
AbstractButton {
    id: control

    property int iconData: TablerIconData.x
    property real side: 32
    property real iconSize: 16
    property color iconColor: KestrovaneTheme.secondaryGrey
    property color tint: KestrovaneTheme.hoverTint
    property string tooltip: ""

    width: side
    height: side
    implicitWidth: side
    implicitHeight: side
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: control.tint
        visible: control.enabled && (control.hovered || control.visualFocus || control.down)
    }
    contentItem: Item {
        TablerIcon {
            anchors.centerIn: parent
            icon: control.iconData
            size: control.iconSize
            color: control.iconColor
        }
    }
}
