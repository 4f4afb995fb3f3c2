import QtQuick
import QtQuick.Layouts
import Kestrovane

// One release's card: its version label and date, "Current" for the
// installed one, and its notes with round bullets.
Panel {
    id: card

    // A map of "versionLabel", "date" and "notes".
    required property var release
    property bool current: false

    padding: 20

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.largeTitle
                    text: card.release.versionLabel
                }
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.mediumBody
                    text: card.release.date
                }
            }
            Rectangle {
                objectName: "qa-release-current"
                visible: card.current
                Layout.alignment: Qt.AlignTop
                implicitWidth: pill.implicitWidth + 20
                implicitHeight: 24
                radius: 12
                color: KestrovaneTheme.lightBlue
                ThemedText {
                    id: pill
                    anchors.centerIn: parent
                    role: TextRole { color: KestrovaneTheme.brandBlue; size: 12; weight: 600 }
                    text: "Current"
                }
            }
        }
        Repeater {
            model: card.release.notes
            RowLayout {
                required property string modelData
                Layout.fillWidth: true
                Layout.topMargin: 11
                spacing: 10
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 8
                    implicitWidth: 5
                    implicitHeight: 5
                    radius: 2.5
                    color: KestrovaneTheme.brandBlue
                }
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.mediumBody
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    text: modelData
                }
            }
        }
    }
}
