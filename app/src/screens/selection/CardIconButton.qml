import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// A transfer card's 30 by 30 button: a white icon on the card's colour.
AbstractButton {
    id: control

    property string tooltip
    property int iconData: TablerIconData.x

    implicitWidth: 30
    implicitHeight: 30
    padding: 0
    hoverEnabled: true
    Accessible.name: tooltip

    PlainToolTip {
        visible: control.hovered && control.tooltip !== ""
        text: control.tooltip
    }
    background: Rectangle {
        radius: 15
        color: KestrovaneTheme.white
        opacity: control.down ? 0.24 : control.hovered || control.visualFocus ? 0.16 : 0
    }
    contentItem: Item {
        TablerIcon {
            anchors.centerIn: parent
            icon: control.iconData
            size: 17
            color: KestrovaneTheme.white
        }
    }
}
