import QtQuick
import Kestrovane

// A small circular progress indicator that turns until it goes.
ProgressRing {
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
        running: true
    }
}
