import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// A white box with a line-grey border and corners of radius 12 that clips
// its content to the rounded shape; `padding` is the inner padding around
// `contentItem`. Its corners are painted in `outsideColor`, the colour it
// sits on.
Control {
    id: panel

    property color outsideColor: KestrovaneTheme.canvas

    padding: 0
    clip: true

    background: Rectangle {
        color: KestrovaneTheme.white
    }

    RoundedFrame {
        parent: panel
        anchors.fill: parent
        z: 100
        radius: 12
        borderColor: KestrovaneTheme.lineGrey
        borderWidth: 1
        outsideColor: panel.outsideColor
    }
}
