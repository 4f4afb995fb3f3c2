import QtQuick
import Kestrovane

// A tile that stands for an entry by its kind: a folder, a clipboard text, or
// a file by its name, in the colours of its extension; a file with an
// extension wears a badge with it.
Rectangle {
    id: tile

    property string name
    property string kind: "file"
    property string extension
    property real side: 48
    property string tileKey
    property string badgeKey

    readonly property var appearance: NearbyFunctions.fileThumbnailAppearance(kind, name, extension)
    readonly property bool badged: kind === "file" && extension !== ""

    objectName: tileKey
    width: side
    height: side
    radius: 8
    color: appearance.background

    TablerIcon {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: tile.badged ? -8 : 0
        icon: tile.appearance.icon
        size: tile.side >= 44 ? 20 : 17
        color: tile.appearance.foreground
    }

    FileExtensionBadge {
        objectName: tile.badgeKey
        visible: tile.badged
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        cornerRadius: tile.radius
        extension: tile.extension
    }
}
