import QtQuick
import Kestrovane

// The discovered devices in discovery order, 14 apart; a device is shown
// selected when a recipient has its id. Rows are made only for the devices
// the page shows.
PageList {
    id: list

    required property QtObject controller
    property bool wide: true

    // The recipients' ids, read again on each notification.
    property var recipientIds: []

    signal deviceTapped(var peer, bool selected)

    function refresh() { recipientIds = controller.selectedPeers.keys() }

    objectName: "qa-device-list"
    spacing: 14
    reuseItems: true
    model: controller.peers
    Component.onCompleted: refresh()

    Connections {
        target: list.controller
        function onChanged() { list.refresh() }
    }

    delegate: DeviceRow {
        required property var record
        objectName: "qa-device-" + record.id
        width: list.width
        peer: record
        wide: list.wide
        selected: list.recipientIds.indexOf(record.id) >= 0
        onClicked: list.deviceTapped(record, selected)
    }
}
