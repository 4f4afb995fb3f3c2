import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// "Ready to send": the summary, the recipients, one row per selected entry
// and the action bar. The rows follow the controller's list model, so a
// notification changes rows in place and their thumbnails stay loaded.
Panel {
    id: panel

    required property QtObject controller

    // Read again on each notification.
    property var entries: []
    property int revision: 0

    readonly property bool attaching: controller.attachingItems
    readonly property bool allFiles: entries.every(entry => entry.kind === "file")
    readonly property int recipientCount: controller.selectedPeers.count

    readonly property string summaryText: {
        if (attaching) {
            const preparing = controller.attachingFileCount
            return preparing === 0 ? "Adding items…"
                 : "Attaching " + preparing + " " + (preparing === 1 ? "file" : "files") + "…"
        }
        const n = entries.length
        const noun = allFiles ? (n === 1 ? "file" : "files") : (n === 1 ? "item" : "items")
        return n + " " + noun + " · " + NearbyFunctions.formatBytes(controller.selectedBytes)
    }
    readonly property string recipientsText: {
        if (recipientCount === 0) return "Choose one or more nearby devices to continue"
        if (recipientCount === 1) return "To " + (controller.selectedPeer ? controller.selectedPeer.name : "")
        return "To " + recipientCount + " devices"
    }
    readonly property string sendLabel: (controller.activeTransfers.count === 0 ? "Send " : "Queue ")
                                        + (allFiles ? "files" : "items")

    function refresh() {
        entries = controller.selectedFiles.records()
        revision += 1
    }

    padding: 0
    Component.onCompleted: refresh()

    Connections {
        target: panel.controller
        function onChanged() { panel.refresh() }
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 18
            spacing: 12
            ThemedText {
                Layout.fillWidth: true
                role: KestrovaneTheme.largeTitle
                text: "Ready to send"
            }
            RowLayout {
                objectName: panel.attaching ? "attaching-files-progress" : ""
                spacing: 8
                Spinner {
                    visible: panel.attaching
                    Layout.preferredWidth: 13
                    Layout.preferredHeight: 13
                    strokeWidth: 1.6
                }
                ThemedText {
                    objectName: "qa-selected-files-summary"
                    role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; weight: 500 }
                    text: panel.summaryText
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 8
            Layout.bottomMargin: 16
            spacing: 8
            TablerIcon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                icon: TablerIconData.send
                size: 16
                color: KestrovaneTheme.secondaryGrey
            }
            ThemedText {
                objectName: "qa-selected-files-recipients"
                Layout.fillWidth: true
                role: TextRole { color: KestrovaneTheme.secondaryGrey; size: 14 }
                wrapMode: Text.Wrap
                maximumLineCount: 2
                text: panel.recipientsText
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: KestrovaneTheme.lineGrey
        }

        // The entries, in a rounded box.
        Rectangle {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.preferredHeight: rows.implicitHeight + 2
            radius: 10
            color: KestrovaneTheme.white
            border.width: 1
            border.color: KestrovaneTheme.lineGrey

            Column {
                id: rows
                x: 1
                y: 1
                width: parent.width - 2
                Repeater {
                    model: panel.controller.selectedFiles
                    Column {
                        id: entryRow
                        required property var record
                        required property int index
                        width: rows.width
                        FileRow {
                            objectName: "selected-file-" + entryRow.record.path + "-"
                                        + (entryRow.record.relativePath ?? entryRow.record.name)
                            width: parent.width
                            controller: panel.controller
                            entry: entryRow.record
                            preparing: { panel.revision; return panel.controller.isPreparingSelectedFile(entryRow.record) }
                            onRemoveRequested: panel.controller.removeSelectedFile(entryRow.record)
                        }
                        Rectangle {
                            visible: entryRow.index < panel.controller.selectedFiles.count - 1
                            width: parent.width
                            height: 1
                            color: KestrovaneTheme.lineGrey
                        }
                    }
                }
            }
        }

        // The add buttons and Send, in one row from 480 wide on, else stacked.
        Item {
            id: actions
            objectName: "selected-files-actions"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            Layout.preferredHeight: oneRow ? 42 : 42 + 8 + 40

            readonly property bool oneRow: width >= 480

            Row {
                id: addButtons
                spacing: 4
                x: actions.oneRow ? 0 : (actions.width - width) / 2
                y: actions.oneRow ? 1 : 42 + 8
                SendSourceIconButton {
                    objectName: "add-files-button"
                    label: "Add files"
                    iconData: TablerIconData.file
                    pressAction: panel.attaching ? null : () => panel.controller.chooseFilesAsync()
                }
                SendSourceIconButton {
                    objectName: "add-folder-button"
                    label: "Add folder"
                    iconData: TablerIconData.folder
                    pressAction: panel.attaching ? null : () => panel.controller.chooseFolderAsync()
                }
                SendSourceIconButton {
                    objectName: "add-clipboard-button"
                    label: "Add clipboard text"
                    iconData: TablerIconData.clipboard
                    pressAction: panel.attaching ? null : () => panel.controller.chooseClipboardAsync()
                }
            }

            FilledButton {
                objectName: "qa-send-button"
                x: actions.oneRow ? actions.width - width : 0
                y: 0
                width: actions.oneRow ? Math.max(132, implicitWidth) : actions.width
                height: 42
                text: panel.sendLabel
                iconData: TablerIconData.send
                iconSize: 18
                enabled: panel.controller.canSend
                onClicked: panel.controller.sendSelectedFilesAsync()
            }
        }
    }
}
