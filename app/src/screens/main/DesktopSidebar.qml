import QtQuick
import Kestrovane

// The wide layout's sidebar: a white column 224 wide with a rule on its right
// edge, the product word and the five sections.
Rectangle {
    id: sidebar

    property string section: "nearby"
    signal chosen(string section)

    readonly property var items: [
        { section: "nearby", label: "Nearby", icon: TablerIconData.radar },
        { section: "activity", label: "Activity", icon: TablerIconData.activityHeartbeat },
        { section: "files", label: "Files", icon: TablerIconData.file },
        { section: "settings", label: "Settings", icon: TablerIconData.settings },
        { section: "about", label: "About", icon: TablerIconData.infoCircle },
    ]

    objectName: "desktop-sidebar"
    implicitWidth: 224
    width: 224
    color: KestrovaneTheme.white

    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: KestrovaneTheme.lineGrey
    }

    Column {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 17
        anchors.topMargin: 26
        spacing: 4

        ThemedText {
            objectName: "qa-sidebar-wordmark"
            leftPadding: 12
            bottomPadding: 22
            width: parent.width
            role: TextRole { color: KestrovaneTheme.ink; size: 16; weight: 700; letterSpacing: -0.25 }
            text: "Kestrovane"
        }

        Repeater {
            model: sidebar.items
            NavigationItem {
                required property var modelData
                objectName: "qa-sidebar-" + modelData.section
                width: parent.width
                label: modelData.label
                iconData: modelData.icon
                selected: sidebar.section === modelData.section
                onClicked: sidebar.chosen(modelData.section)
            }
        }
    }
}
