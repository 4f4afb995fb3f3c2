import QtQuick
import QtQuick.Layouts
import Kestrovane

// The devices panel while discovery has found nobody yet.
Rectangle {
    id: empty

    property bool wide: true

    readonly property real horizontalPadding: wide ? 28 : 20
    readonly property real verticalPadding: wide ? 24 : 22

    implicitHeight: Math.max(wide ? 150 : 142, column.implicitHeight + 2 * verticalPadding)
    radius: 12
    color: KestrovaneTheme.white
    border.width: 1
    border.color: KestrovaneTheme.lineGrey

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: parent.width - 2 * empty.horizontalPadding
        spacing: 0
        IconSlot {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: empty.wide ? 42 : 40
            Layout.preferredHeight: empty.wide ? 42 : 40
            icon: TablerIconData.radar
            iconSize: empty.wide ? 21 : 20
            iconColor: KestrovaneTheme.brandBlue
        }
        ThemedText {
            Layout.topMargin: 8
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            role: KestrovaneTheme.largeTitle
            text: "Looking for nearby devices"
        }
        ThemedText {
            Layout.topMargin: 6
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 460
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            role: KestrovaneTheme.mediumBody
            wrapMode: Text.WordWrap
            text: "Open Kestrovane on another device connected to the same Wi-Fi network."
        }
    }
}
