import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// A section's page: it scrolls vertically, and its content is at most 800
// wide, centred at the top, inside the margins of the layout.
Flickable {
    id: page

    property bool wide: true
    default property alias content: column.data

    readonly property real leftMargin: wide ? 44 : 18
    readonly property real topMargin: wide ? 38 : 22
    readonly property real rightMargin: wide ? 44 : 18
    readonly property real bottomMargin: wide ? 28 : 22
    readonly property real contentColumnWidth: Math.max(0, Math.min(800, width - leftMargin - rightMargin))

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + topMargin + bottomMargin
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        x: page.leftMargin + (page.width - page.leftMargin - page.rightMargin - page.contentColumnWidth) / 2
        y: page.topMargin
        width: page.contentColumnWidth
        spacing: 0
    }
}
