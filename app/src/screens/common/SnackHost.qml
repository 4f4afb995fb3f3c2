import QtQuick
import Kestrovane

// The floating snack bar: ink with white text near the bottom edge. A new
// message hides the one shown; each closes by itself after a while.
Item {
    id: host

    property string message: ""
    // Keeps the bar above what lines the bottom edge (the bottom navigation).
    property real bottomInset: 0
    readonly property bool showing: bar.visible

    signal shown(string text)

    function show(text) {
        life.stop()
        bar.opacity = 0
        message = text
        life.start()
        shown(text)
    }

    function hide() {
        life.stop()
        bar.opacity = 0
    }

    objectName: "qa-snack-host"
    anchors.fill: parent

    Rectangle {
        id: bar
        objectName: "qa-snack-bar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10 + host.bottomInset
        width: Math.min(parent.width - 30, 720)
        height: label.implicitHeight + 28
        radius: 4
        color: KestrovaneTheme.ink
        opacity: 0
        visible: opacity > 0

        ThemedText {
            id: label
            objectName: "qa-snack-bar-text"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            role: TextRole { color: KestrovaneTheme.white; size: 14 }
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            text: host.message
        }
    }

    // Timed by the animation clock, so tests can step through it.
    SequentialAnimation {
        id: life
        NumberAnimation { target: bar; property: "opacity"; to: 1; duration: 250; easing.type: Easing.OutQuad }
        // A hold rather than a pause: pauses run on a timer of their own.
        NumberAnimation { target: bar; property: "opacity"; from: 1; to: 1; duration: KestrovaneTheme.snackBarDuration }
        NumberAnimation { target: bar; property: "opacity"; to: 0; duration: 250; easing.type: Easing.InQuad }
    }
}
