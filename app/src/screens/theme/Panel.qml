import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// A white box with a line-grey border and corners of radius 12 that clips
// its content to the rounded shape; `padding` is the inner padding around
// `contentItem`. Its corners are painted in `outsideColor`, the colour it
// sits on. A panel that holds a long list is built of pieces, one a row: a
// piece with an open top or bottom goes on in the piece above or below it,
// so it has neither corners nor border there.
Control {
    id: panel

    property color outsideColor: KestrovaneTheme.canvas
    property bool openTop: false
    property bool openBottom: false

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
        openTop: panel.openTop
        openBottom: panel.openBottom
    }
}
