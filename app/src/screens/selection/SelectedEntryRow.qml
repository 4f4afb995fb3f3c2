import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// One selected entry as a row of the send panel: the panel's sides, the
// rounded box that holds the entries (its top with the first entry, its
// bottom with the last), the entry's row and the rule under it.
Panel {
    id: piece

    required property QtObject controller
    required property var entry
    property bool first: false
    property bool last: false
    property bool preparing: false

    signal removeRequested()

    padding: 0
    openTop: true
    openBottom: true

    contentItem: Item {
        implicitHeight: (piece.first ? 1 : 0) + row.implicitHeight + 1

        Item {
            x: 16
            width: parent.width - 32
            height: parent.height
            clip: true

            // The box goes on above and below but for its first and last entry.
            Rectangle {
                y: piece.first ? 0 : -20
                width: parent.width
                height: parent.height - y + (piece.last ? 0 : 20)
                radius: 10
                color: KestrovaneTheme.white
                border.width: 1
                border.color: KestrovaneTheme.lineGrey
            }

            FileRow {
                id: row
                objectName: "selected-file-" + piece.entry.path + "-" + (piece.entry.relativePath ?? piece.entry.name)
                x: 1
                y: piece.first ? 1 : 0
                width: parent.width - 2
                height: implicitHeight
                controller: piece.controller
                entry: piece.entry
                preparing: piece.preparing
                onRemoveRequested: piece.removeRequested()
            }

            Rectangle {
                visible: !piece.last
                x: 1
                y: row.y + row.height
                width: parent.width - 2
                height: 1
                color: KestrovaneTheme.lineGrey
            }
        }
    }
}
