import QtQuick
import QtQuick.Layouts
import Kestrovane

// What the offer holds: the verification code to compare with the sender's
// screen, then every entry with its tile, path and size. From 520 wide the
// code box stands beside its texts, narrower below them.
Panel {
    id: panel

    // The offer's names or entry paths.
    property var files: []
    // Maps of "name", "path", "size" and "kind".
    property var entries: []
    property string code

    // Without entries, each of `files` stands as a file of 0 bytes.
    readonly property var listed: entries.length > 0 ? entries
        : files.map(file => ({ name: file, path: file, size: 0, kind: "file" }))
    readonly property bool allFiles: listed.every(entry => entry.kind === "file")
    // A width that is not a number places the box beside the texts.
    readonly property bool besideTexts: !(width < 520)

    padding: 0

    contentItem: ColumnLayout {
        spacing: 0

        GridLayout {
            Layout.fillWidth: true
            Layout.margins: 22
            columns: panel.besideTexts ? 2 : 1
            columnSpacing: 28
            rowSpacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 4
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.largeTitle
                    text: "Verification code"
                }
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.mediumBody
                    wrapMode: Text.WordWrap
                    text: "Confirm this matches the sender."
                }
            }
            Rectangle {
                objectName: "qa-incoming-code-box"
                Layout.fillWidth: !panel.besideTexts
                Layout.preferredWidth: panel.besideTexts ? Math.max(190, codeText.implicitWidth + 40) : -1
                Layout.preferredHeight: 64
                radius: 10
                color: KestrovaneTheme.lightBlue
                ThemedText {
                    id: codeText
                    objectName: "qa-incoming-code"
                    anchors.centerIn: parent
                    role: TextRole { color: KestrovaneTheme.deepBlue; size: 24; weight: 700; letterSpacing: 3 }
                    text: panel.code
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: KestrovaneTheme.lineGrey
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 16
            Layout.bottomMargin: 6
            ThemedText {
                objectName: "qa-incoming-list-heading"
                Layout.fillWidth: true
                role: KestrovaneTheme.mediumTitle
                text: panel.allFiles ? "Files included" : "Items included"
            }
            ThemedText {
                objectName: "qa-incoming-list-count"
                role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; weight: 600 }
                text: String(panel.listed.length)
            }
        }

        Repeater {
            model: panel.listed
            ColumnLayout {
                id: entryRow
                required property var modelData
                required property int index
                readonly property string extension: NearbyFunctions.fileExtension(modelData.name)
                Layout.fillWidth: true
                spacing: 0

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
                        name: entryRow.modelData.name
                        kind: entryRow.modelData.kind
                        extension: entryRow.extension
                        tileKey: "incoming-file-fallback-" + entryRow.index + "-" + entryRow.modelData.path
                        badgeKey: "incoming-file-extension-" + entryRow.index + "-" + entryRow.extension
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        ThemedText {
                            Layout.fillWidth: true
                            role: TextRole { color: KestrovaneTheme.ink; size: 14; weight: 600 }
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            text: entryRow.modelData.path
                        }
                        ThemedText {
                            Layout.fillWidth: true
                            role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12.5 }
                            text: entryRow.modelData.kind === "directory" ? "Folder"
                                : entryRow.modelData.kind === "text"
                                  ? NearbyFunctions.formatBytes(entryRow.modelData.size) + " · Clipboard text"
                                  : NearbyFunctions.formatBytes(entryRow.modelData.size)
                        }
                    }
                }
                // Between rows, indented to the text.
                Rectangle {
                    visible: entryRow.index < panel.listed.length - 1
                    Layout.fillWidth: true
                    Layout.leftMargin: 22 + 34 + 14
                    Layout.preferredHeight: 1
                    color: KestrovaneTheme.lineGrey
                }
            }
        }

        Item { Layout.preferredHeight: 8 }
    }
}
