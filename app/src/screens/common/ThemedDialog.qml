import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Kestrovane

// The frame of the theme's dialogs: a white rounded card centred over the
// window on a dark barrier, its title above the content. Escape and a press
// outside close it without an answer.
Dialog {
    id: dialog

    property real maximumContentWidth: 420

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(maximumContentWidth + leftPadding + rightPadding, (parent ? parent.width : 0) - 80)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 16
    bottomPadding: 16

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

    background: Rectangle {
        color: KestrovaneTheme.white
        radius: 10
        border.width: 1
        border.color: KestrovaneTheme.lineGrey
    }

    header: ThemedText {
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        role: TextRole { color: KestrovaneTheme.ink; size: 20; weight: 700 }
        wrapMode: Text.Wrap
        text: dialog.title
    }
}
