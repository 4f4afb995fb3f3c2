import QtQuick
import Kestrovane

// The earlier received transfers: every completed incoming transfer after
// the first, in the controller's order, with rules between them.
Panel {
    id: stack

    required property QtObject controller

    padding: 0

    contentItem: Column {
        Repeater {
            model: stack.controller.completedIncomingTransfers
            Column {
                id: entry
                required property var record
                required property string key
                required property int index
                width: stack.width
                visible: index > 0
                Rectangle {
                    visible: entry.index > 1
                    width: parent.width
                    height: 1
                    color: KestrovaneTheme.lineGrey
                }
                ReceivedTransferStackRow {
                    objectName: "received-transfer-stack-" + entry.key
                    width: parent.width
                    controller: stack.controller
                    record: entry.record
                }
            }
        }
    }
}
