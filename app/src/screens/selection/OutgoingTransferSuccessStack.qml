import QtQuick
import Kestrovane

// The sent-successfully cards, newest first, 10 apart.
Column {
    id: stack

    // The list model of the cards.
    property var records: null

    signal dismiss(string id)

    spacing: 10

    Repeater {
        model: stack.records
        // `record` is the card's own required property, given by the model.
        ActiveTransferPanel {
            required property string key
            objectName: "outgoing-transfer-success-" + key
            width: stack.width
            dismissAction: () => stack.dismiss(key)
        }
    }
}
