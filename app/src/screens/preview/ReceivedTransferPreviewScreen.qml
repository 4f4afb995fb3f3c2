import QtQuick
import QtQuick.Layouts
import Kestrovane

// The received preview overlay's page, reduced to what the main screen relies
// on: the transfers it shows and the two ways out that return an outcome
// (close, and view files).
Item {
    id: preview

    required property QtObject controller
    property bool wide: true
    // The transfers shown, as they were when it opened.
    property var transferIds: []

    signal finished(var outcome)

    objectName: "received-transfer-preview"

    Component.onCompleted: transferIds = controller.completedIncomingTransfers.keys()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(720, parent.width - 36)
        spacing: 12

        ThemedText {
            Layout.fillWidth: true
            role: preview.wide ? KestrovaneTheme.largeHeadline : KestrovaneTheme.smallHeadline
            horizontalAlignment: Text.AlignHCenter
            text: preview.transferIds.length === 1 ? "1 transfer received" : preview.transferIds.length + " transfers received"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            OutlinedButton {
                objectName: "received-preview-close"
                text: "Close"
                onClicked: preview.finished({ transferIds: preview.transferIds, result: null })
            }
            FilledButton {
                objectName: "received-preview-view-files"
                text: "View files"
                onClicked: preview.finished({ transferIds: preview.transferIds, result: "files" })
            }
        }
    }
}
