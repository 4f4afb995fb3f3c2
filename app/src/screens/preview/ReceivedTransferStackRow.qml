import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// An earlier received transfer: its one file (tappable, to open it) or its
// number of items (not tappable), from whom and how much.
AbstractButton {
    id: row

    required property QtObject controller
    required property var record

    readonly property var files: record.receivedFiles
    readonly property var onlyFile: files.length === 1 ? files[0] : null
    readonly property string title: onlyFile ? onlyFile.name : files.length + " items"

    implicitHeight: Math.max(38, texts.implicitHeight) + 24
    leftPadding: 18
    rightPadding: 18
    enabled: onlyFile !== null
    hoverEnabled: enabled
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: enabled ? Accessible.Button : Accessible.StaticText
    Accessible.name: onlyFile ? "Open " + title : title

    background: Rectangle {
        color: row.enabled && (row.hovered || row.visualFocus) ? KestrovaneTheme.hoverTint : "transparent"
    }

    contentItem: RowLayout {
        spacing: 14
        Loader {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            sourceComponent: row.onlyFile ? thumbnail : itemsIcon
        }
        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            spacing: 2
            ThemedText {
                Layout.fillWidth: true
                role: TextRole { color: KestrovaneTheme.ink; size: 14; weight: 600 }
                text: row.title
            }
            ThemedText {
                Layout.fillWidth: true
                role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12.5 }
                text: "From " + row.record.peerName + " · " + NearbyFunctions.formatBytes(row.record.totalBytes)
            }
        }
    }

    Component {
        id: thumbnail
        ReceivedFileThumbnail { controller: row.controller; file: row.onlyFile; side: 38 }
    }
    Component {
        id: itemsIcon
        Rectangle {
            radius: 8
            color: KestrovaneTheme.lightBlue
            IconSlot {
                anchors.fill: parent
                icon: TablerIconData.file
                iconSize: 18
                iconColor: KestrovaneTheme.brandBlue
            }
        }
    }

    onClicked: if (onlyFile) controller.openReceivedFileAsync(onlyFile)
}
