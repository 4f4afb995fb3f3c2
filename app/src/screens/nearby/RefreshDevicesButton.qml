import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// The refresh button: its icon turns without end while discovery starts
// (busy), and a press turns it for at least one full turn of 700 ms while
// the refresh runs. The spin is this element's own state.
AbstractButton {
    id: button

    property bool busy: false
    // A function giving the refresh (an awaitable).
    property var refresh: null

    property bool _refreshing: false
    property bool _refreshed: false
    property bool _turned: false
    property var _life: ({ alive: true })

    readonly property bool spinning: spin.running

    // Busy: turn unless turning; neither busy nor refreshing: back to rest.
    function applySpinRule() {
        if (busy) {
            if (!spin.running) spin.start()
        } else if (!_refreshing) {
            spin.stop()
            icon.rotation = 0
        }
    }

    function press() {
        if (!enabled || _refreshing) return
        _refreshing = true
        _refreshed = false
        _turned = false
        if (!spin.running) spin.start()
        minimumTurn.restart()
        const life = _life
        const refreshing = typeof refresh === "function" ? refresh() : null
        if (refreshing === null) {
            _refreshed = true
            return
        }
        // A failed refresh resets the same way; the controller logs it.
        refreshing.then(() => {
            if (!life.alive) return
            button._refreshed = true
            button._finishPress()
        })
    }

    function _finishPress() {
        if (!_refreshed || !_turned) return
        _refreshing = false
        applySpinRule()
    }

    objectName: "refresh-devices-button"
    width: 34
    height: 34
    implicitWidth: 34
    implicitHeight: 34
    padding: 0
    hoverEnabled: true
    ToolTip.visible: hovered && KestrovaneTheme.platform !== "osx"
    ToolTip.text: "Refresh nearby devices"
    ToolTip.delay: 500
    Accessible.name: "Refresh nearby devices"

    background: Item {}
    contentItem: Item {
        TablerIcon {
            id: icon
            objectName: "qa-refresh-icon"
            anchors.centerIn: parent
            icon: TablerIconData.refresh
            size: 20
            color: button.enabled ? KestrovaneTheme.brandBlue : KestrovaneTheme.mutedGrey
        }
    }

    NumberAnimation {
        id: spin
        target: icon
        property: "rotation"
        from: 0
        to: 360
        duration: 700
        loops: Animation.Infinite
    }
    // The least time a press turns the icon, on the animation clock.
    NumberAnimation {
        id: minimumTurn
        target: button
        property: "_turnClock"
        from: 0
        to: 1
        duration: 700
        onFinished: {
            button._turned = true
            button._finishPress()
        }
    }
    property real _turnClock: 0

    onBusyChanged: applySpinRule()
    onClicked: press()
    Component.onCompleted: applySpinRule()
    Component.onDestruction: _life.alive = false
}
