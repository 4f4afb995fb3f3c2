import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// An outlined button on the camera's dark pages: a white label and outline,
// with an optional leading icon.
Button {
    id: control

    property int iconData: -1

    hoverEnabled: true
    leftPadding: 18
    rightPadding: 18
    topPadding: 12
    bottomPadding: 12
    font.family: KestrovaneTheme.fontFamily
    font.pixelSize: 14
    font.weight: 600

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: control.iconData >= 0 ? 8 : 0
            TablerIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconData >= 0
                icon: Math.max(0, control.iconData)
                size: 18
                color: "#FFFFFF"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: "#FFFFFF"
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }
    }
    background: Rectangle {
        implicitHeight: 44
        radius: 8
        color: control.hovered || control.visualFocus || control.down ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.7)
    }
}
