import QtQuick
import QtQuick.Layouts
import Kestrovane

// The devices panel while this device is hidden.
Rectangle {
    implicitHeight: Math.max(142, column.implicitHeight + 48)
    radius: 12
    color: KestrovaneTheme.white
    border.width: 1
    border.color: KestrovaneTheme.lineGrey

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 0
        TablerIcon {
            Layout.alignment: Qt.AlignHCenter
            icon: TablerIconData.radar
            size: 22
            color: KestrovaneTheme.mutedGrey
        }
        ThemedText {
            Layout.topMargin: 12
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            role: KestrovaneTheme.largeTitle
            text: "Visibility is off"
        }
        ThemedText {
            Layout.topMargin: 6
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            role: KestrovaneTheme.mediumBody
            wrapMode: Text.WordWrap
            text: "Turn on visibility in Settings to appear on nearby devices."
        }
    }
}
