import QtQuick
import QtQuick.Layouts
import Kestrovane

// The Activity section: its heading and, while nothing is listed, its empty
// state. The rows and filters come with their own work.
SectionPage {
    id: activity

    required property QtObject controller
    property string emptyText: ""

    PageHeading {
        Layout.fillWidth: true
        wide: activity.wide
        title: "Recent activity"
        subtitle: "Transfers shared by your devices"
    }

    Panel {
        Layout.fillWidth: true
        contentItem: EmptyState {
            objectName: "activity-empty-state"
            wide: activity.wide
            icon: TablerIconData.transfer
            title: "No transfer activity"
            message: activity.emptyText
        }
    }
}
