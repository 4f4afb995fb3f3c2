import QtQuick
import QtQuick.Layouts
import Kestrovane

// One entry of the offer as a row of the review panel: its tile, its path
// and its size (or what it is), after a rule indented to the text; the last
// row ends the panel.
Panel {
    id: piece

    // A map of "name", "path", "size" and "kind".
    required property var entry
    // Its place in the offer, from 0.
    required property int index
    property bool last: false

    readonly property string extension: NearbyFunctions.fileExtension(entry.name)

    padding: 0
    openTop: true
    openBottom: !last

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            visible: piece.index > 0
            Layout.fillWidth: true
            Layout.leftMargin: 22 + 34 + 14
            Layout.preferredHeight: 1
            color: KestrovaneTheme.lineGrey
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 14
            FileTypeThumbnail {
                Layout.alignment: Qt.AlignVCenter
                side: 34
                name: piece.entry.name
                kind: piece.entry.kind
                extension: piece.extension
                tileKey: "incoming-file-fallback-" + piece.index + "-" + piece.entry.path
                badgeKey: "incoming-file-extension-" + piece.index + "-" + piece.extension
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                ThemedText {
                    Layout.fillWidth: true
                    role: TextRole { color: KestrovaneTheme.ink; size: 14; weight: 600 }
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    text: piece.entry.path
                }
                ThemedText {
                    Layout.fillWidth: true
                    role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12.5 }
                    text: piece.entry.kind === "directory" ? "Folder"
                        : piece.entry.kind === "text"
                          ? NearbyFunctions.formatBytes(piece.entry.size) + " · Clipboard text"
                          : NearbyFunctions.formatBytes(piece.entry.size)
                }
            }
        }

        // The panel's end.
        Item { Layout.preferredHeight: 8; visible: piece.last }
    }
}
