import QtQuick
import Kestrovane

// A preview's bytes in a square: fitted inside with an inset of 3 for pdf
// and apk, filling and cropped otherwise, on a rounded ground; a play mark
// over videos and the extension badge over anything that is not an image.
// Bytes that do not decode show the fallback tile instead.
Item {
    id: thumbnail

    property var bytes
    property string extension
    property real side: 48
    property string previewKey
    property string badgeKey
    property Component fallback: null

    readonly property bool failed: image.status === PreviewImage.Failed
    readonly property bool contained: NearbyFunctions.thumbnailUsesContainedImage(extension)

    width: side
    height: side

    PreviewImage {
        id: image
        objectName: thumbnail.previewKey
        anchors.fill: parent
        visible: !thumbnail.failed
        bytes: thumbnail.bytes
        contain: thumbnail.contained
        inset: thumbnail.contained ? 3 : 0
        radius: 8
        groundColor: KestrovaneTheme.hoverTint

        Rectangle {
            visible: NearbyFunctions.isVideoExtension(thumbnail.extension)
            anchors.centerIn: parent
            width: Math.min(26, parent.width * 0.55)
            height: width
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.55)
            TablerIcon {
                anchors.centerIn: parent
                icon: TablerIconData.playerPlay
                size: 13
                color: KestrovaneTheme.white
            }
        }

        FileExtensionBadge {
            objectName: thumbnail.badgeKey
            visible: !NearbyFunctions.isImageExtension(thumbnail.extension)
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            cornerRadius: image.radius
            extension: thumbnail.extension
        }
    }

    Loader {
        anchors.fill: parent
        active: thumbnail.failed
        sourceComponent: thumbnail.fallback
    }
}
