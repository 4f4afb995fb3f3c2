import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// A row of the camera's options menu: a photo mode (bold with a check when
// it is the current one) or, with `switchValue`, the grid and its switch.
AbstractButton {
    id: item

    property string label
    property bool chosen: false
    // Whether the row ends with a switch showing this value (null: no switch).
    property var switchValue: null

    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.checked: switchValue === null ? chosen : switchValue

    background: Rectangle {
        radius: 7
        color: item.hovered || item.visualFocus || item.down ? KestrovaneTheme.hoverTint : "transparent"
    }
    contentItem: Item {
        ThemedText {
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            role: TextRole { color: KestrovaneTheme.ink; size: 14; weight: item.chosen ? 700 : 500 }
            text: item.label
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: item.switchValue === null ? 16 : 36
            height: 20
            TablerIcon {
                anchors.centerIn: parent
                visible: item.switchValue === null && item.chosen
                icon: TablerIconData.check
                size: 16
                color: KestrovaneTheme.brandBlue
            }
            CompactSwitch {
                anchors.centerIn: parent
                visible: item.switchValue !== null
                value: item.switchValue === true
            }
        }
    }
}
