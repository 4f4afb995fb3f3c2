import QtQuick
import QtQuick.Layouts
import Kestrovane

// The Files section: its heading and its empty state. The list of received
// items comes with its own work.
SectionPage {
    id: files

    required property QtObject controller

    PageHeading {
        Layout.fillWidth: true
        wide: files.wide
        title: "Received items"
        subtitle: "Files received from your devices"
        subtitleKey: "received-files-location"
    }

    Panel {
        Layout.fillWidth: true
        contentItem: EmptyState {
            objectName: "received-files-empty-state"
            wide: files.wide
            icon: TablerIconData.folderOpen
            title: "No received items"
            message: "Files, folders and clipboard text received from another device will appear here."
        }
    }
}
