import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// The compact layout's top bar: the product word and the settings button,
// the only way to Settings in that layout.
Rectangle {
    id: bar

    signal settingsRequested()

    implicitHeight: 58
    height: 58
    color: KestrovaneTheme.white

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: KestrovaneTheme.lineGrey
    }

    ThemedText {
        anchors.left: parent.left
        anchors.right: settingsButton.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 18
        role: TextRole { color: KestrovaneTheme.ink; size: 18; weight: 700; letterSpacing: -0.3 }
        text: "Kestrovane"
    }

    AbstractButton {
        id: settingsButton
        objectName: "qa-mobile-settings"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "Settings"
        ToolTip.delay: 500
        Accessible.name: "Settings"
        background: Item {}
        contentItem: Item {
            TablerIcon {
                anchors.centerIn: parent
                icon: TablerIconData.settings
                size: 22
                color: KestrovaneTheme.ink
            }
        }
        onClicked: bar.settingsRequested()
    }
}
