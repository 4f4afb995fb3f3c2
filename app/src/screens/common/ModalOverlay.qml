import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Kestrovane

// A full-window modal overlay above the whole application: a tap outside does
// not close it, and it fades in and out. `content` is built when it opens;
// the content ends the overlay by emitting `finished(outcome)`, and
// `dismissed(outcome)` follows once it has faded out.
Popup {
    id: overlay

    property Component content: null
    property var _outcome: undefined
    // The height of the content's action bar along the bottom edge, while open.
    readonly property real bottomBarHeight: visible && loader.item && loader.item.bottomBarHeight !== undefined
                                            ? loader.item.bottomBarHeight : 0

    // The content while it is built.
    readonly property Item page: loader.item

    signal dismissed(var outcome)

    function present() {
        _outcome = undefined
        open()
    }

    function finish(outcome) {
        _outcome = outcome
        close()
    }

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    background: Rectangle { color: KestrovaneTheme.canvas }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: KestrovaneTheme.overlayFadeDuration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: KestrovaneTheme.overlayFadeDuration; easing.type: Easing.OutCubic }
    }

    contentItem: Loader {
        id: loader
        active: overlay.visible
        sourceComponent: overlay.content
        Connections {
            target: loader.item
            ignoreUnknownSignals: true
            function onFinished(outcome) { overlay.finish(outcome) }
        }
    }

    onClosed: overlay.dismissed(_outcome)
}
