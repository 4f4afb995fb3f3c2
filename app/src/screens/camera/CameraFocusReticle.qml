import QtQuick

// The focus mark, 54 by 54, placed in the preview as its normalised point
// says (the point's alignment is 2x - 1, 2y - 1); it shrinks from 1.25 to 1
// times its size in 260 ms for every new point.
Item {
    id: reticle

    property point point: Qt.point(0.5, 0.5)

    function placed() { shrink.restart() }

    objectName: "qa-camera-focus-mark"
    width: 54
    height: 54
    x: parent ? point.x * (parent.width - width) : 0
    y: parent ? point.y * (parent.height - height) : 0

    CameraFocusReticleMarks {
        id: marks
        anchors.fill: parent
        NumberAnimation on scale {
            id: shrink
            running: false
            from: 1.25
            to: 1
            duration: 260
            easing.type: Easing.OutCubic
        }
    }
}
