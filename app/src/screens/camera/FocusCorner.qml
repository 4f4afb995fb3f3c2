import QtQuick

// One corner of the focus mark: two white strokes 13 long and 1.8 thick.
Item {
    id: corner

    property bool atTop: true
    property bool atLeft: true

    readonly property real length: 13
    readonly property real thickness: 1.8

    x: atLeft ? 0 : parent.width - length
    y: atTop ? 0 : parent.height - length
    width: length
    height: length

    Rectangle {
        y: corner.atTop ? 0 : corner.length - height
        width: corner.length
        height: corner.thickness
        color: "#FFFFFF"
    }
    Rectangle {
        x: corner.atLeft ? 0 : corner.length - width
        width: corner.thickness
        height: corner.length
        color: "#FFFFFF"
    }
}
