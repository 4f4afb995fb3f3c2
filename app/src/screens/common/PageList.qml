import QtQuick

// A list inside a scrolling page that makes rows only for the stretch the
// page shows, and a little around it: hundreds of rows cost what a screenful
// does. It is as tall as all its rows and scrolls with the page like anything
// else on it; the rows it has made lie where they would in a plain column.
Item {
    id: list

    // The page that scrolls the list.
    required property Flickable page
    property alias model: view.model
    property alias delegate: view.delegate
    property alias spacing: view.spacing
    readonly property alias count: view.count

    // Where the list's top lies in the page's content. Read again whenever the
    // list or something between it and the page moves.
    property real topInPage: 0
    // The stretch the page shows, in the list's own coordinates, on whole
    // pixels as the view scrolls.
    readonly property real shownTop: Math.max(0, Math.min(height, Math.floor(page.contentY - topInPage)))
    readonly property real shownBottom: Math.max(shownTop, Math.min(height, Math.ceil(page.contentY + page.height - topInPage)))

    function _place() { topInPage = list.mapToItem(page.contentItem, 0, 0).y }
    property var _ancestors: []

    implicitHeight: view.contentHeight
    onYChanged: _place()
    Component.onCompleted: {
        const found = []
        for (let item = list.parent; item && item !== page.contentItem; item = item.parent) found.push(item)
        _ancestors = found
        _place()
    }

    Instantiator {
        model: list._ancestors
        delegate: Connections {
            target: modelData
            function onYChanged() { list._place() }
        }
    }

    // Only as tall as the shown stretch, and scrolled to it: the rows it
    // holds beyond that (its cache) are drawn in their places too, and the
    // page's clip hides what lies outside.
    ListView {
        id: view
        width: list.width
        y: list.shownTop
        height: list.shownBottom - list.shownTop
        contentY: originY + list.shownTop
        interactive: false
        currentIndex: -1
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        // Rows that leave the shown stretch serve those that enter it: a row
        // is dear to make, cheap to fill again.
        reuseItems: true
    }
}
