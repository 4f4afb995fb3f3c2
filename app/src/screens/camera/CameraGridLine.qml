import QtQuick

// One line of the grid, 0.8 thick, white at 34 % opacity, at `position` of
// the width (vertical) or of the height.
Rectangle {
    property bool vertical: true
    property real position: 1 / 3

    readonly property real thickness: 0.8

    x: vertical ? parent.width * position - thickness / 2 : 0
    y: vertical ? 0 : parent.height * position - thickness / 2
    width: vertical ? thickness : parent.width
    height: vertical ? parent.height : thickness
    color: Qt.rgba(1, 1, 1, 0.34)
}
