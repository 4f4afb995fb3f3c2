import QtQuick
import Kestrovane

// The devices panel, whatever it shows: visibility off, the start, the
// devices, or the search that has found nobody yet.
Item {
    id: panel

    required property QtObject controller
    // The page that scrolls the device list.
    required property ScrollPage page
    property bool wide: true

    signal deviceTapped(var peer, bool selected)

    readonly property string showing: !controller.settings.visible ? "visibility-off"
                                    : controller.isStarting ? "loading"
                                    : controller.peers.count > 0 ? "devices" : "empty"

    objectName: "nearby-devices-panel"
    implicitHeight: shown.item ? shown.item.implicitHeight : 0

    Loader {
        id: shown
        width: panel.width
        sourceComponent: ({
            "visibility-off": visibilityOff,
            "loading": loading,
            "devices": devices,
            "empty": empty,
        })[panel.showing]
    }

    Component { id: visibilityOff; VisibilityOffState {} }
    Component { id: loading; LoadingState {} }
    Component { id: empty; DiscoveryEmptyState { wide: panel.wide } }
    Component {
        id: devices
        DeviceList {
            controller: panel.controller
            page: panel.page
            wide: panel.wide
            onDeviceTapped: (peer, selected) => panel.deviceTapped(peer, selected)
        }
    }
}
