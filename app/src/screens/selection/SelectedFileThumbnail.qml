import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// A selected entry's 48 by 48 thumbnail: a spinner on light blue while its
// size is read, then its preview (160 pixels, at most two loading at once).
Item {
    id: thumbnail

    required property QtObject controller
    required property var entry
    property bool preparing: false

    readonly property string extension: NearbyFunctions.fileExtension(entry.name)

    width: 48
    height: 48

    Loader {
        anchors.fill: parent
        sourceComponent: thumbnail.preparing ? attaching : preview
    }

    Component {
        id: attaching
        Rectangle {
            objectName: "attaching-file-" + thumbnail.entry.path
            radius: 8
            color: KestrovaneTheme.lightBlue
            Spinner {
                anchors.centerIn: parent
                width: 17
                height: 17
            }
        }
    }

    Component {
        id: preview
        AsyncFileThumbnail {
            name: thumbnail.entry.name
            kind: thumbnail.entry.kind
            cacheKey: thumbnail.entry.path + ":" + thumbnail.entry.size + ":" + thumbnail.entry.kind
            side: 48
            loader: () => thumbnail.controller.selectedFilePreviewAsync(thumbnail.entry)
            previewKey: "selected-file-preview-" + thumbnail.entry.path
            fallbackKey: "selected-file-fallback-" + thumbnail.entry.path + "-" + thumbnail.entry.name
            badgeKey: "selected-file-extension-" + thumbnail.extension
        }
    }
}
