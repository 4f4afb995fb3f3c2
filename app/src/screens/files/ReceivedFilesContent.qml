import QtQuick
import QtQuick.Layouts
import Kestrovane

// The Files section: every received item, newest transfer first, with the
// receive-folder button and the clear button (after a confirmation; nothing
// on disk is deleted). The items are a list of the page, each a piece of
// one panel, so only those in view exist.
ScrollPage {
    id: files

    required property QtObject controller

    readonly property int count: items.rows.count
    readonly property string folderTooltip: KestrovaneTheme.platform === "osx" || KestrovaneTheme.platform === "macos"
                                            ? "View in Finder"
                                            : KestrovaneTheme.platform === "windows" ? "View in Explorer" : "Open folder"

    function clearItems() {
        clearDialog.count = count
        clearDialog.folderName = controller.settings.receiveFolderName
        clearDialog.open()
    }

    ReceivedItems {
        id: items
        controller: files.controller
    }

    PageHeading {
        Layout.fillWidth: true
        wide: files.wide
        title: "Received items"
        subtitle: "Files received from your devices"
        subtitleKey: "received-files-location"
        companion: files.count > 0 && files.wide ? countText : null
        lead: files.count > 0 && !files.wide ? countText : null
        action: headerButtons
    }
    Panel {
        visible: files.count === 0
        Layout.fillWidth: true
        contentItem: EmptyState {
            objectName: "received-files-empty-state"
            wide: files.wide
            icon: TablerIconData.folderOpen
            title: "No received items"
            message: "Files, folders and clipboard text received from another device will appear here."
        }
    }

    PageList {
        objectName: "received-files-list"
        Layout.fillWidth: true
        visible: files.count > 0
        page: files
        model: items.rows
        delegate: ListPiece {
            id: item
            // A ReceivedItemRow: the item and its transfer's record.
            required property var record
            required property int index
            openTop: index > 0
            openBottom: index < files.count - 1
            ReceivedFileRow {
                controller: files.controller
                record: item.record.transfer
                file: item.record.file
                openAction: () => files.controller.openReceivedFileAsync(item.record.file)
                revealAction: item.record.file.kind === "text"
                              ? null : () => files.controller.revealReceivedFileAsync(item.record.file)
            }
        }
    }

    Component {
        id: countText
        ThemedText {
            objectName: "qa-received-files-count"
            role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; weight: 600 }
            text: files.count === 1 ? "1 item" : files.count + " items"
        }
    }

    Component {
        id: headerButtons
        Row {
            spacing: files.wide ? 8 : 0
            HeaderIconButton {
                objectName: "clear-received-items"
                visible: files.count > 0
                tooltip: "Clear received list"
                iconData: TablerIconData.trash
                iconColor: KestrovaneTheme.dangerRed
                pressAction: files.clearItems
            }
            HeaderIconButton {
                objectName: "open-receive-folder"
                tooltip: files.folderTooltip
                iconData: TablerIconData.folderOpen
                iconColor: KestrovaneTheme.brandBlue
                pressAction: () => files.controller.openReceiveFolderAsync()
            }
        }
    }

    AlertDialog {
        id: clearDialog
        // Taken when it opens.
        property int count: 0
        property string folderName: ""
        title: "Clear received list?"
        message: "This removes " + count + " " + (count === 1 ? "item" : "items")
                 + " from this list. Files saved in Downloads / " + folderName + " will not be deleted."
        confirmText: "Clear list"
        cancelKey: "cancel-clear-received-items"
        confirmKey: "confirm-clear-received-items"
        // The whole card is at most 400 wide, its padding included.
        maximumContentWidth: 400 - leftPadding - rightPadding
        ruleAboveButtons: true
        onConfirmed: files.controller.clearReceivedItemsAsync()
    }
}
