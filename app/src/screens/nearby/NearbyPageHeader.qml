import QtQuick
import QtQuick.Layouts
import Kestrovane

// "Nearby devices" with the status line below it, and the refresh button.
RowLayout {
    id: header

    required property QtObject controller
    property bool wide: true

    readonly property bool visibleOnNetwork: controller.settings.visible
    readonly property bool starting: controller.isStarting

    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 5
        ThemedText {
            Layout.fillWidth: true
            role: header.wide ? KestrovaneTheme.largeHeadline : KestrovaneTheme.smallHeadline
            text: "Nearby devices"
        }
        ThemedText {
            objectName: "qa-nearby-status"
            Layout.fillWidth: true
            role: KestrovaneTheme.largeBody
            text: header.starting ? "Starting local discovery…"
                : header.visibleOnNetwork ? "Ready to share on this network" : "Hidden from nearby devices"
        }
    }

    RefreshDevicesButton {
        Layout.alignment: Qt.AlignVCenter
        enabled: !header.starting && header.visibleOnNetwork
        busy: header.starting && header.visibleOnNetwork
        refresh: () => header.controller.refreshNearbyDevicesAsync()
    }
}
