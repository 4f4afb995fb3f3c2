import QtQuick
import QtQuick.Layouts
import Kestrovane

// The About section's scrolling area; its content comes with its own work.
SectionPage {
    id: about

    required property QtObject controller

    objectName: "about-content"

    ThemedText {
        objectName: "app-version-footer"
        Layout.alignment: Qt.AlignHCenter
        visible: text !== ""
        role: TextRole { color: KestrovaneTheme.mutedGrey; size: 11.5; weight: 500 }
        text: about.controller.appVersionLabel
    }
}
