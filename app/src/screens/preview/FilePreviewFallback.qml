import QtQuick
import QtQuick.Layouts
import Kestrovane

// A single received file without an image: its large tile and its name.
ColumnLayout {
    id: fallback

    required property var file

    readonly property string extension: NearbyFunctions.fileExtension(file.name)

    spacing: 12

    FileTypeThumbnail {
        Layout.alignment: Qt.AlignHCenter
        side: 72
        name: fallback.file.name
        kind: fallback.file.kind
        extension: fallback.extension
        tileKey: "received-preview-fallback-" + fallback.file.location
        badgeKey: "received-preview-extension-" + fallback.file.location + "-" + fallback.extension
    }
    ThemedText {
        objectName: "qa-received-preview-fallback-name"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        role: KestrovaneTheme.mediumTitle
        wrapMode: Text.Wrap
        maximumLineCount: 2
        text: fallback.file.name
    }
}
