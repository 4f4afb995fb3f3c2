import QtQuick
import QtQuick.Layouts
import Kestrovane

// Shown over the whole window while the host reports a drag: the canvas at
// 97 % with a card that says what a drop does. It has no controls.
Rectangle {
    objectName: "macos-dropzone-overlay"
    color: Qt.rgba(KestrovaneTheme.canvas.r, KestrovaneTheme.canvas.g, KestrovaneTheme.canvas.b, 0.97)

    // Takes the pointer so nothing below reacts during the drag.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        height: column.implicitHeight + 64
        radius: 16
        color: KestrovaneTheme.white
        border.width: 1
        border.color: Qt.rgba(KestrovaneTheme.brandBlue.r, KestrovaneTheme.brandBlue.g, KestrovaneTheme.brandBlue.b, 0.30)

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: card.width - 64
            spacing: 0

            IconSlot {
                Layout.alignment: Qt.AlignHCenter
                width: 48
                height: 48
                icon: TablerIconData.folderOpen
                iconSize: 24
                iconColor: KestrovaneTheme.brandBlue
            }
            Item { Layout.preferredHeight: 14 }
            ThemedText {
                Layout.fillWidth: true
                role: KestrovaneTheme.smallHeadline
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Drop files to add them"
            }
            Item { Layout.preferredHeight: 6 }
            ThemedText {
                Layout.fillWidth: true
                role: KestrovaneTheme.mediumBody
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "They’ll be ready to send to a nearby device."
            }
        }
    }
}
