import QtQuick
import QtQuick.Layouts
import Kestrovane

// The compact layout's bottom bar: four equal items; Settings has none, so
// none is selected while it shows.
Rectangle {
    id: navigation

    property string section: "nearby"
    signal chosen(string section)

    readonly property var items: [
        { section: "nearby", label: "Nearby", icon: TablerIconData.radar, key: "qa-mobile-nav-nearby" },
        { section: "activity", label: "Activity", icon: TablerIconData.activityHeartbeat, key: "qa-mobile-nav-activity" },
        { section: "files", label: "Files", icon: TablerIconData.file, key: "qa-mobile-nav-files" },
        { section: "about", label: "About", icon: TablerIconData.infoCircle, key: "mobile-nav-about" },
    ]

    objectName: "mobile-bottom-navigation"
    implicitHeight: 72
    height: 72
    color: KestrovaneTheme.white

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: KestrovaneTheme.lineGrey
    }

    RowLayout {
        anchors.fill: parent
        anchors.topMargin: 1
        spacing: 0
        Repeater {
            model: navigation.items
            MobileNavigationItem {
                required property var modelData
                objectName: modelData.key
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                label: modelData.label
                iconData: modelData.icon
                selected: navigation.section === modelData.section
                onClicked: navigation.chosen(modelData.section)
            }
        }
    }
}
