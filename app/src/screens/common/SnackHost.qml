import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Kestrovane

// The floating snack bar: ink with white text near the bottom edge. A new
// message hides the one shown; each closes by itself after a while. It lives
// in the window's overlay layer above every popup, so what fails while an
// overlay or a dialog is open shows over it; it never takes the keyboard,
// and is open only while a message shows.
Popup {
    id: host

    property string message: ""
    // Keeps the bar above what lines the bottom edge (the bottom navigation,
    // an open overlay's action bar).
    property real clearance: 0
    readonly property bool showing: visible && opacity > 0

    signal shown(string text)

    function show(text) {
        life.stop()
        host.opacity = 0
        message = text
        open()
        life.start()
        shown(text)
    }

    function hide() {
        life.stop()
        host.opacity = 0
        close()
    }

    objectName: "qa-snack-host"
    parent: T.Overlay.overlay
    z: 1000
    width: parent ? Math.min(parent.width - 30, 720) : 0
    height: label.implicitHeight + 28
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 10 - clearance : 0
    modal: false
    dim: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    opacity: 0

    background: Rectangle {
        id: bar
        objectName: "qa-snack-bar"
        radius: 4
        color: KestrovaneTheme.ink
    }

    contentItem: Item {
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
        NumberAnimation { target: host; property: "opacity"; to: 1; duration: 250; easing.type: Easing.OutQuad }
        // A hold rather than a pause: pauses run on a timer of their own.
        NumberAnimation { target: host; property: "opacity"; from: 1; to: 1; duration: KestrovaneTheme.snackBarDuration }
        NumberAnimation { target: host; property: "opacity"; to: 0; duration: 250; easing.type: Easing.InQuad }
        ScriptAction { script: host.close() }
    }
}
