import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane
import "../nearby/nearby_screen.js" as Nearby

// The end of the send panel, under the box of entries: the add buttons and
// Send (or Queue), in one row from 480 wide on, else Send above the rest.
Panel {
    id: panel

    required property QtObject controller
    required property SelectionSummary summary

    readonly property bool attaching: controller.attachingItems
    readonly property string sendLabel: (controller.activeTransfers.count === 0 ? "Send " : "Queue ")
                                        + (summary.onlyFiles ? "files" : "items")

    padding: 0
    openTop: true

    contentItem: ColumnLayout {
        spacing: 0

        // Under the box of entries.
        Item { Layout.preferredHeight: 16 }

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
                SendSourceIconButton {
                    objectName: "add-camera-button"
                    visible: KestrovaneTheme.platform === "android"
                    label: "Take another photo"
                    iconData: TablerIconData.camera
                    pressAction: panel.attaching ? null : () => Nearby.capturePhoto(panel, panel.controller)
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
