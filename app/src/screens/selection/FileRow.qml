import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// One selected entry: its thumbnail, its name above its size (or what it is),
// and the button that takes it out of the selection.
Item {
    id: row

    required property QtObject controller
    required property var entry
    property bool preparing: false

    signal removeRequested()

    readonly property string subtitle: preparing ? "Attaching file…"
        : entry.kind === "directory" ? "Folder"
        : entry.kind === "text" ? NearbyFunctions.formatBytes(entry.size) + " · Clipboard text"
        : NearbyFunctions.formatBytes(entry.size)

    implicitHeight: Math.max(48, texts.implicitHeight) + 24

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 14

        SelectedFileThumbnail {
            Layout.alignment: Qt.AlignVCenter
            controller: row.controller
            entry: row.entry
            preparing: row.preparing
        }

        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            ThemedText {
                Layout.fillWidth: true
                role: TextRole { color: KestrovaneTheme.ink; size: 15; weight: 600 }
                wrapMode: Text.Wrap
                maximumLineCount: 2
                text: row.entry.name
            }
            ThemedText {
                Layout.fillWidth: true
                role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13 }
                text: row.subtitle
            }
        }

        AbstractButton {
            id: remove
            objectName: "qa-remove-selected-file"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 40
            implicitHeight: 40
            hoverEnabled: true
            Accessible.name: "Remove " + row.entry.name + " from selection"
            PlainToolTip {
                visible: remove.hovered
                text: remove.Accessible.name
            }
            background: Rectangle {
                radius: 8
                color: remove.hovered || remove.visualFocus ? KestrovaneTheme.hoverTint : "transparent"
            }
            contentItem: Item {
                TablerIcon {
                    anchors.centerIn: parent
                    icon: TablerIconData.x
                    size: 18
                    color: KestrovaneTheme.mutedGrey
                }
            }
            onClicked: row.removeRequested()
        }
    }
}
