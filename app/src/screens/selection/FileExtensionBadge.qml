import QtQuick
import Kestrovane

// The strip along a tile's bottom edge in the extension's colour, with the
// extension upper-cased (at most five letters, "FILE" without one). Its
// bottom corners follow the tile's.
Item {
    id: badge

    property string extension
    property real cornerRadius: 8

    implicitHeight: 13
    clip: true

    Rectangle {
        width: parent.width
        height: parent.height + badge.cornerRadius
        y: -badge.cornerRadius
        radius: badge.cornerRadius
        color: NearbyFunctions.fileExtensionColour(badge.extension)
    }

    Text {
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: NearbyFunctions.extensionBadgeText(badge.extension)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: KestrovaneTheme.white
        font.family: KestrovaneTheme.fontFamily
        font.pixelSize: 8
        font.weight: Font.Bold
        font.letterSpacing: 0.35
    }
}
