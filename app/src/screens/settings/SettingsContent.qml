import QtQuick
import QtQuick.Layouts
import Kestrovane

// The Settings section: its heading. The panels come with their own work.
SectionPage {
    id: settings

    required property QtObject controller

    PageHeading {
        Layout.fillWidth: true
        wide: settings.wide
        title: "Settings"
        subtitle: "This device on your network"
    }
}
