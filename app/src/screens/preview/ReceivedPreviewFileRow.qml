import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// One received item of the featured transfer, as one button: a tap opens it,
// or copies a text again.
AbstractButton {
    id: row

    required property QtObject controller
    required property var file

    readonly property bool isText: file.kind === "text"

    implicitHeight: Math.max(38, texts.implicitHeight) + 24
    leftPadding: 18
    rightPadding: 18
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: (isText ? "Copy " : "Open ") + file.name

    background: Rectangle {
        color: row.hovered || row.visualFocus ? KestrovaneTheme.hoverTint : "transparent"
    }

    contentItem: RowLayout {
        spacing: 14
        ReceivedFileThumbnail {
            Layout.alignment: Qt.AlignVCenter
            controller: row.controller
            file: row.file
            side: 38
        }
        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            spacing: 2
            ThemedText {
                Layout.fillWidth: true
                role: TextRole { color: KestrovaneTheme.ink; size: 14; weight: 600 }
                wrapMode: Text.Wrap
                maximumLineCount: 2
                text: row.file.name
            }
            ThemedText {
                Layout.fillWidth: true
                role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12.5 }
                text: row.isText ? "Clipboard text · " + NearbyFunctions.formatBytes(row.file.size)
                               : NearbyFunctions.formatBytes(row.file.size)
            }
        }
        TablerIcon {
            Layout.alignment: Qt.AlignVCenter
            icon: row.isText ? TablerIconData.clipboard : TablerIconData.externalLink
            size: 18
            color: KestrovaneTheme.brandBlue
        }
    }

    onClicked: controller.openReceivedFileAsync(file)
}
