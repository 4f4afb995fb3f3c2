import QtQuick
import QtQuick.Templates as T
import Kestrovane

// A page's scroll bar as a desktop has it: shown whenever the page is longer
// than its window, as wide as the mouse needs to take hold of it, its handle
// never shorter than a fingertip however long the page. A press on the track
// brings the handle there and drags it on.
T.ScrollBar {
    id: bar

    readonly property real minimumHandleLength: 48

    implicitWidth: 14
    implicitHeight: 14
    padding: 3
    hoverEnabled: true
    visible: size < 1
    minimumSize: Math.min(1, minimumHandleLength / Math.max(1, orientation === Qt.Vertical ? height : width))

    contentItem: Rectangle {
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        color: bar.pressed ? KestrovaneTheme.secondaryGrey
             : bar.hovered ? KestrovaneTheme.mutedGrey : KestrovaneTheme.strongLine
    }

    background: Rectangle {
        color: KestrovaneTheme.lineGrey
        opacity: bar.hovered || bar.pressed ? 0.6 : 0
    }
}
