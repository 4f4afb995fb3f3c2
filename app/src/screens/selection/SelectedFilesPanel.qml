import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// "Ready to send": the top of the send panel, with the summary and the
// recipients above the box of entries. The entries follow as rows of the
// page (SelectedEntryRow), and the panel ends with its action bar
// (SelectedFilesActions), so a selection of thousands makes only the rows
// in view.
Panel {
    id: panel

    required property QtObject controller
    required property SelectionSummary summary

    readonly property bool attaching: controller.attachingItems
    readonly property int recipientCount: controller.selectedPeers.count

    readonly property string summaryText: {
        if (attaching) {
            const preparing = controller.attachingFileCount
            return preparing === 0 ? "Adding items…"
                 : "Attaching " + preparing + " " + (preparing === 1 ? "file" : "files") + "…"
        }
        const n = controller.selectedFiles.count
        const noun = summary.onlyFiles ? (n === 1 ? "file" : "files") : (n === 1 ? "item" : "items")
        return n + " " + noun + " · " + NearbyFunctions.formatBytes(controller.selectedBytes)
    }
    readonly property string recipientsText: {
        if (recipientCount === 0) return "Choose one or more nearby devices to continue"
        if (recipientCount === 1) return "To " + (controller.selectedPeer ? controller.selectedPeer.name : "")
        return "To " + recipientCount + " devices"
    }

    padding: 0
    openBottom: true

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

        // Above the box of entries.
        Item { Layout.preferredHeight: 16 }
    }
}
