import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// One link of the About section: a flat text button, its tap target the
// button itself.
AbstractButton {
    id: link

    property int iconData: -1

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 4
    rightPadding: 4
    topPadding: 8
    bottomPadding: 8
    Accessible.role: Accessible.Link
    Accessible.name: text

    background: Rectangle {
        radius: 6
        color: KestrovaneTheme.lightBlue
        visible: link.hovered || link.visualFocus || link.down
    }
    contentItem: Row {
        spacing: 5
        TablerIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: link.iconData >= 0
            icon: link.iconData
            size: 15
            color: KestrovaneTheme.deepBlue
        }
        ThemedText {
            anchors.verticalCenter: parent.verticalCenter
            role: TextRole { color: KestrovaneTheme.deepBlue; size: 13; weight: 600 }
            text: link.text
        }
    }
}
