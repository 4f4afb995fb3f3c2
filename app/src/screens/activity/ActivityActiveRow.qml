import QtQuick
import QtQuick.Layouts
import Kestrovane

// A running transfer in the Activity list: who it goes to or comes from,
// its count and percentage, the pause (sent only) and cancel buttons, and
// its progress bar.
Item {
    id: row

    // A TransferRecord.
    required property var record
    // Functions without arguments; pause is absent for received transfers.
    property var cancelAction: null
    property var pauseAction: null

    readonly property bool sent: record.direction === "sent"
    readonly property bool compact: width < 520
    readonly property string countText: record.files.length === 1 ? "1 file" : record.files.length + " files"

    implicitHeight: column.implicitHeight + 2 * column.y

    ColumnLayout {
        id: column
        x: row.compact ? 14 : 20
        y: row.compact ? 15 : 17
        width: row.width - 2 * x
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.largeTitle
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    text: (row.sent ? "Sending to " : "Receiving from ") + row.record.peerName
                }
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.mediumBody
                    text: row.countText + " · " + NearbyFunctions.visibleTransferPercentage(row.record) + "% complete"
                }
            }
            ThemedText {
                Layout.leftMargin: 12
                role: TextRole { color: KestrovaneTheme.brandBlue; size: 13; weight: 600 }
                text: row.sent ? "Sending" : "Receiving"
            }
            IconButton {
                Layout.leftMargin: 6
                visible: row.sent && typeof row.pauseAction === "function"
                iconData: TablerIconData.playerPause
                iconColor: KestrovaneTheme.mutedGrey
                tooltip: "Pause transfer"
                onClicked: row.pauseAction()
            }
            IconButton {
                Layout.leftMargin: 2
                iconData: TablerIconData.x
                iconColor: KestrovaneTheme.mutedGrey
                tooltip: "Cancel transfer"
                onClicked: if (typeof row.cancelAction === "function") row.cancelAction()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.preferredHeight: 5
            radius: 2.5
            color: KestrovaneTheme.hoverTint
            Rectangle {
                width: parent.width * row.record.progress
                height: parent.height
                radius: 2.5
                color: KestrovaneTheme.brandBlue
            }
        }
    }
}
