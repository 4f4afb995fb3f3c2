import QtQuick
import QtQuick.Layouts
import Kestrovane

// The top of the featured transfer's panel: for a single file a preview
// surface (a spinner while its image loads, the image, or its tile and
// name), for more the number of items. One row per received item follows
// as rows of the page, so a transfer of thousands makes only those in view.
Panel {
    id: panel

    // The featured transfer's received items (kept while they stay the same).
    property var files: []
    property var previewBytes: null
    property bool loadingPreview: false
    property bool wide: true

    readonly property var onlyFile: files.length === 1 ? files[0] : null
    readonly property bool hasBytes: previewBytes !== null && previewBytes !== undefined && previewBytes.byteLength > 0

    padding: 0
    openBottom: files.length > 0

    contentItem: ColumnLayout {
        spacing: 0

        Loader {
            Layout.fillWidth: true
            active: panel.onlyFile !== null
            visible: active
            sourceComponent: surface
        }

        ThemedText {
            visible: panel.onlyFile === null
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 16
            Layout.bottomMargin: 6
            role: KestrovaneTheme.mediumTitle
            text: panel.files.length + " items ready"
        }
    }

    Component {
        id: surface
        ColumnLayout {
            spacing: 0
            Rectangle {
                objectName: "received-preview-surface"
                Layout.fillWidth: true
                Layout.preferredHeight: panel.wide ? 260 : 210
                color: KestrovaneTheme.hoverTint

                readonly property bool showsImage: !panel.loadingPreview && panel.hasBytes
                                                   && image.status !== PreviewImage.Failed

                Spinner {
                    objectName: "qa-received-preview-spinner"
                    visible: panel.loadingPreview
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                }
                FilePreviewFallback {
                    visible: !panel.loadingPreview && !parent.showsImage
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 40, 360)
                    file: panel.onlyFile
                }
                PreviewImage {
                    id: image
                    objectName: "received-image-preview"
                    visible: parent.showsImage
                    anchors.fill: parent
                    anchors.margins: 14
                    bytes: panel.hasBytes ? panel.previewBytes : ""
                    contain: true
                    pictureRadius: 8
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: KestrovaneTheme.lineGrey
            }
        }
    }
}
