import QtQuick
import Kestrovane

// Pages pushed over the whole main screen, one at a time: the page comes in
// with a zoom and a fade and goes the same way when it asks to close
// (`closeRequested`). While a page shows nothing beneath takes input.
Item {
    id: host

    property Item page: null
    readonly property bool showing: page !== null

    function push(component, properties) {
        if (page) page.destroy()
        page = component.createObject(stage, properties ?? {})
        page.anchors.fill = stage
        page.closeRequested.connect(host.pop)
        leave.stop()
        enter.restart()
    }

    function pop() {
        if (page && !leave.running) leave.restart()
    }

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
