import QtQuick
import QtQuick.Layouts
import Kestrovane

// The Nearby section: the page header and the devices panel. The device
// list, the send selection and the transfer cards come with their own work.
SectionPage {
    id: nearby

    required property QtObject controller
    property var completedCards: null
    signal dismissCard(string id)

    readonly property bool visibleOnNetwork: controller.settings.visible

    PageHeading {
        Layout.fillWidth: true
        wide: nearby.wide
        title: "Nearby devices"
        subtitle: nearby.controller.isStarting ? "Starting local discovery…"
                : nearby.visibleOnNetwork ? "Ready to share on this network" : "Hidden from nearby devices"
    }

    Panel {
        objectName: "nearby-devices-panel"
        Layout.fillWidth: true
        contentItem: Loader {
            sourceComponent: !nearby.visibleOnNetwork ? visibilityOff
                           : nearby.controller.isStarting ? loading : lookingFor
        }
    }

    Component { id: loading; LoadingState {} }
    Component {
        id: visibilityOff
        EmptyState {
            wide: nearby.wide
            icon: TablerIconData.radar
            title: "Visibility is off"
            message: "Turn on visibility in Settings to appear on nearby devices."
        }
    }
    Component {
        id: lookingFor
        EmptyState {
            wide: nearby.wide
            icon: TablerIconData.radar
            title: "Looking for nearby devices"
            message: "Open Kestrovane on another device connected to the same Wi-Fi network."
        }
    }
}
