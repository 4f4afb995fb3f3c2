import QtQuick
import QtQuick.Layouts
import Kestrovane

// One finished, waiting or failed transfer of the history: its thumbnail or
// state icon, title, status and size, relative date, the resume or retry
// button while its queue entry is paused or failed, and the cancel button
// while it has a queue entry at all. Below 520 wide the date stands under
// the text; from 520 on at its right.
Item {
    id: row

    required property QtObject controller
    // A TransferRecord.
    required property var record
    // "pending", "paused", "failed", or "" without a queue entry.
    property string queuedStatus: ""
    property var resumeAction: null
    property var cancelAction: null

    readonly property bool complete: record.state === "complete"
    readonly property bool failed: record.state === "failed"
    readonly property bool resumable: queuedStatus === "paused" || queuedStatus === "failed"
    readonly property bool compact: width < 520
    readonly property var previewItem: complete && record.direction === "received" && record.receivedFiles.length === 1
                                       ? record.receivedFiles[0] : null
    readonly property string title: record.files.length === 1 ? record.files[0] : record.files.length + " files"
    readonly property string statusText: {
        // How it ended comes first: a declined, cancelled or failed transfer
        // must not read like a success.
        if (record.state === "cancelled")
            return (record.direction === "received" ? "Cancelled · from " : "Cancelled · to ") + record.peerName
        if (record.direction === "received")
            return (failed ? "Failed to receive from " : "Received from ") + record.peerName
        if (record.state === "waiting") return (queuedStatus === "paused" ? "Paused · to " : "Queued · to ") + record.peerName
        if (failed) return "Failed to send to " + record.peerName
        return "Sent to " + record.peerName
    }
    readonly property string dateText: NearbyFunctions.formatRelativeTransferDate(record.startedAt, controller.currentTime)

    implicitHeight: layout.implicitHeight + 2 * layout.y

    RowLayout {
        id: layout
        x: row.compact ? 14 : 20
        y: row.compact ? 15 : 17
        width: row.width - 2 * x
        spacing: 0

        Loader {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignTop
            sourceComponent: row.previewItem ? thumbnail : stateIcon
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 13
            spacing: 3
            ThemedText {
                Layout.fillWidth: true
                role: KestrovaneTheme.largeTitle
                wrapMode: Text.Wrap
                maximumLineCount: 2
                text: row.title
            }
            ThemedText {
                objectName: "qa-history-detail"
                Layout.fillWidth: true
                role: KestrovaneTheme.mediumBody
                wrapMode: Text.Wrap
                maximumLineCount: row.compact ? 3 : 2
                text: row.statusText + " · " + NearbyFunctions.formatBytes(row.record.totalBytes)
            }
            ThemedText {
                visible: row.compact
                Layout.fillWidth: true
                Layout.topMargin: 1
                role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12 }
                text: row.dateText
            }
        }

        ThemedText {
            objectName: "qa-history-date"
            visible: !row.compact
            Layout.leftMargin: 12
            Layout.alignment: Qt.AlignVCenter
            role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12 }
            text: row.dateText
        }

        IconButton {
            objectName: "qa-history-resume"
            visible: row.resumable
            Layout.leftMargin: 6
            Layout.alignment: Qt.AlignVCenter
            side: 34
            iconSize: 17
            iconColor: KestrovaneTheme.brandBlue
            iconData: row.queuedStatus === "paused" ? TablerIconData.playerPlay : TablerIconData.refresh
            tooltip: row.queuedStatus === "paused" ? "Resume transfer" : "Retry transfer"
            onClicked: if (typeof row.resumeAction === "function") row.resumeAction()
        }

        // As on a running transfer's row: a waiting one must be removable too.
        IconButton {
            objectName: "qa-history-cancel"
            visible: row.queuedStatus !== ""
            Layout.leftMargin: row.resumable ? 2 : 6
            Layout.alignment: Qt.AlignVCenter
            iconData: TablerIconData.x
            iconColor: KestrovaneTheme.mutedGrey
            tooltip: "Cancel transfer"
            onClicked: if (typeof row.cancelAction === "function") row.cancelAction()
        }
    }

    Component {
        id: thumbnail
        ReceivedFileThumbnail { controller: row.controller; file: row.previewItem; side: 36 }
    }
    Component {
        id: stateIcon
        IconSlot {
            objectName: "qa-history-state-icon"
            icon: row.complete ? TablerIconData.check : row.failed ? TablerIconData.x : TablerIconData.transfer
            iconSize: 18
            iconColor: row.complete ? KestrovaneTheme.successGreen
                     : row.failed ? KestrovaneTheme.dangerRed : KestrovaneTheme.secondaryGrey
        }
    }
}
