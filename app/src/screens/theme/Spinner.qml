import QtQuick
import Kestrovane

// A small circular progress indicator that turns while it shows: hidden (by
// itself or by what holds it), faded out or in a window that is hidden or
// minimised, it stands still, since every turn asks the window for a frame.
ProgressRing {
    id: spinner

    implicitWidth: 22
    implicitHeight: 22
    strokeWidth: 2
    value: 0.28
    color: KestrovaneTheme.brandBlue

    NumberAnimation on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.visible && spinner.opacity > 0 && spinner.Window.visibility !== Window.Hidden
                 && spinner.Window.visibility !== Window.Minimized
    }
}
