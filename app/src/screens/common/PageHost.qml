import QtQuick
import Kestrovane

// Pages pushed over the whole main screen, one at a time: the page comes in
// with a zoom and a fade and goes the same way when it asks to close
// (`closeRequested`, maybe with a result). While a page shows nothing beneath
// takes input.
Item {
    id: host

    property Item page: null
    readonly property bool showing: page !== null
    // Given the result the page closes with (undefined for none).
    property var _onClosed: null

    function push(component, properties, onClosed) {
        if (page) {
            _finish(undefined)
            page.destroy()
        }
        page = component.createObject(stage, properties ?? {})
        page.anchors.fill = stage
        page.closeRequested.connect(host.pop)
        _onClosed = onClosed ?? null
        leave.stop()
        enter.restart()
    }

    function pop(result) {
        if (page && !leave.running) {
            _finish(result)
            leave.restart()
        }
    }

    function _finish(result) {
        const onClosed = _onClosed
        _onClosed = null
        if (typeof onClosed === "function") onClosed(result)
    }

    // Nor the keyboard: Tab goes round the page.
    readonly property bool holdsKeyboard: showing

    visible: showing

    // Takes every press, wheel and hover, so the screen below stays still.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Item {
        id: stage
        anchors.fill: parent
        transformOrigin: Item.Center
    }

    ParallelAnimation {
        id: enter
        NumberAnimation { target: stage; property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { target: stage; property: "scale"; from: 0.85; to: 1; duration: 300; easing.type: Easing.OutCubic }
    }
    SequentialAnimation {
        id: leave
        ParallelAnimation {
            NumberAnimation { target: stage; property: "opacity"; to: 0; duration: 250; easing.type: Easing.InCubic }
            NumberAnimation { target: stage; property: "scale"; to: 0.9; duration: 250; easing.type: Easing.InCubic }
        }
        ScriptAction {
            script: {
                host.page.destroy()
                host.page = null
            }
        }
    }
}
