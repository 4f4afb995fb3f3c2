import QtQuick
import QtQuick.Layouts
import Kestrovane

// The Activity section: the heading with today's or the total count and the
// clear button, the filter, the sent-successfully cards, the running
// transfers and the history under the filter. The filter lives as long as
// the section: notifications keep it, showing the section anew resets it.
// The history records are a list of the page, pieces of the panel that the
// running transfers begin, so only those in view exist.
ScrollPage {
    id: activity

    required property QtObject controller
    property string emptyText: ""
    property string filter: "all"

    readonly property bool hasHistory: listed.historyCount > 0
    readonly property int activeCount: controller.activeTransfers.count
    readonly property int cardCount: controller.completedOutgoingTransfers.count
    readonly property int listedCount: listed.rows.count
    readonly property bool hasRows: activeCount > 0 || listedCount > 0

    function clearHistory() {
        clearDialog.open()
    }

    ListedHistory {
        id: listed
        controller: activity.controller
        filter: activity.filter
    }

    objectName: hasHistory && hasRows ? "qa-activity-list" : ""

    PageHeading {
        Layout.fillWidth: true
        wide: activity.wide
        title: "Recent activity"
        subtitle: "Transfers shared by your devices"
        companion: activity.hasHistory && activity.wide ? countText : null
        lead: activity.hasHistory && !activity.wide ? countText : null
        action: activity.hasHistory ? clearButton : null
    }

    HistoryFilterControl {
        visible: activity.hasHistory
        Layout.fillWidth: !activity.wide
        Layout.preferredWidth: 240
        Layout.bottomMargin: 12
        selected: activity.filter
        onChosen: (filter) => activity.filter = filter
    }

    Panel {
        visible: !activity.hasHistory
        Layout.fillWidth: true
        contentItem: EmptyState {
            objectName: "activity-empty-state"
            wide: activity.wide
            icon: TablerIconData.transfer
            title: "No transfer activity"
            message: activity.emptyText
        }
    }

    OutgoingTransferSuccessStack {
        objectName: "activity-outgoing-transfer-success"
        visible: activity.hasHistory && activity.cardCount > 0
        Layout.fillWidth: true
        Layout.bottomMargin: activity.hasRows ? 12 : 0
        records: activity.controller.completedOutgoingTransfers
        onDismiss: (id) => activity.controller.dismissCompletedOutgoingTransfer(id)
    }

    // The running transfers open the panel; the history rows go on in it.
    Panel {
        visible: activity.hasHistory && activity.activeCount > 0
        Layout.fillWidth: true
        openBottom: activity.listedCount > 0
        contentItem: Column {
            Repeater {
                model: activity.controller.activeTransfers
                Column {
                    id: activeRow
                    required property var record
                    required property int index
                    width: parent ? parent.width : 0
                    Rectangle {
                        visible: activeRow.index > 0
                        width: parent.width
                        height: 1
                        color: KestrovaneTheme.lineGrey
                    }
                    ActivityActiveRow {
                        objectName: "qa-activity-active-" + activeRow.record.id
                        width: parent.width
                        record: activeRow.record
                        cancelAction: () => activity.controller.cancelTransferAsync(activeRow.record.id)
                        pauseAction: activeRow.record.direction === "sent"
                                     ? () => activity.controller.pauseTransferAsync(activeRow.record.id) : null
                    }
                }
            }
        }
    }

    Panel {
        visible: activity.hasHistory && activity.cardCount === 0 && !activity.hasRows
        Layout.fillWidth: true
        contentItem: EmptyState {
            objectName: "qa-activity-filter-empty-state"
            wide: activity.wide
            icon: TablerIconData.archive
            title: "No transfers in this filter"
            message: "Choose another filter to view transfers."
        }
    }

    PageList {
        objectName: "qa-history-list"
        Layout.fillWidth: true
        visible: activity.hasHistory
        page: activity
        model: listed.rows
        delegate: ListPiece {
            id: listedRow
            // A ListedHistoryRow: the record and its queue status.
            required property var record
            required property int index
            openTop: index > 0 || activity.activeCount > 0
            openBottom: index < activity.listedCount - 1
            HistoryRow {
                objectName: "qa-history-row-" + listedRow.record.transfer.id
                controller: activity.controller
                record: listedRow.record.transfer
                queuedStatus: listedRow.record.queuedStatus
                resumeAction: () => activity.controller.resumeQueuedTransferAsync(listedRow.record.transfer.id)
                cancelAction: () => activity.controller.cancelTransferAsync(listedRow.record.transfer.id)
            }
        }
    }

    Component {
        id: countText
        ThemedText {
            objectName: "qa-activity-count"
            role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; weight: 600 }
            text: listed.countText
        }
    }

    Component {
        id: clearButton
        HeaderIconButton {
            objectName: "history-clear-shell"
            tooltip: "Clear transfer history"
            iconData: TablerIconData.trash
            iconColor: KestrovaneTheme.dangerRed
            pressAction: activity.clearHistory
        }
    }

    AlertDialog {
        id: clearDialog
        title: "Clear transfer history?"
        message: "Completed, failed, and cancelled transfer records will be removed. Received files will stay on this device."
        confirmText: "Clear history"
        cancelKey: "cancel-clear-history"
        confirmKey: "confirm-clear-history"
        onConfirmed: activity.controller.clearTransferHistoryAsync()
    }
}
