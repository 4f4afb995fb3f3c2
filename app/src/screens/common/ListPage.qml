import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// A page that scrolls as a whole around one list of rows: what stands above
// the rows (`above`) and below them (`below`) scrolls with them, and only the
// rows in view and a little around them exist, so a list of thousands costs
// what a screenful does. The content is at most `maximumColumnWidth` wide,
// centred at the top inside the margins (a section's by default); a row puts
// itself in that column with `columnX` and `columnWidth`.
ListView {
    id: page

    property bool wide: true
    property Component above: null
    property Component below: null
    property real maximumColumnWidth: 800
    property real pageLeftMargin: wide ? 44 : 18
    property real pageTopMargin: wide ? 38 : 22
    property real pageRightMargin: wide ? 44 : 18
    property real pageBottomMargin: wide ? 28 : 22

    readonly property real columnWidth: Math.max(0, Math.min(maximumColumnWidth,
                                                             width - pageLeftMargin - pageRightMargin))
    readonly property real columnX: pageLeftMargin + (width - pageLeftMargin - pageRightMargin - columnWidth) / 2

    // A page at its top stays there when what is above its rows grows or
    // shrinks, or rows come in first, as a page of fixed content would. The
    // origin also moves while the page scrolls (as the rows it makes differ
    // from the estimate for those it has not made), and contentY has moved
    // on by then: a page that is not at the old origin is left where it is.
    property real _origin: 0

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    // The rows are read, not chosen: no current row, no arrow keys.
    currentIndex: -1
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false

    onOriginYChanged: {
        if (contentY <= _origin + 0.5) contentY = originY
        _origin = originY
    }

    header: Item {
        width: page.width
        height: page.pageTopMargin + aboveContent.height
        Loader {
            id: aboveContent
            x: page.columnX
            y: page.pageTopMargin
            width: page.columnWidth
            sourceComponent: page.above
        }
    }

    footer: Item {
        width: page.width
        height: belowContent.height + page.pageBottomMargin
        Loader {
            id: belowContent
            x: page.columnX
            width: page.columnWidth
            sourceComponent: page.below
        }
    }
}
