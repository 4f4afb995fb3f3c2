import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// One choice of the send-source dialog: its icon above its label.
AbstractButton {
    id: option

    property string source
    property string label
    property int iconData: TablerIconData.file
    property bool compact: false
    property string fontFamily: "sans-serif"

    objectName: "send-source-" + source
    implicitHeight: compact ? 82 : 90
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    background: Rectangle {
        color: KestrovaneTheme.lightBlue
        opacity: option.down ? 0.68 : option.visualFocus ? 0.58 : option.hovered ? 0.42 : 0
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: 8
            TablerIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: option.iconData
                size: option.compact ? 23 : 25
                color: KestrovaneTheme.brandBlue
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: option.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: KestrovaneTheme.ink
                font.family: option.fontFamily
                font.pixelSize: option.compact ? 12.5 : 13.5
                font.weight: 700
                font.letterSpacing: -0.15
            }
        }
    }
}
