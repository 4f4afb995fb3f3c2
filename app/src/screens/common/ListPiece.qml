import QtQuick
import Kestrovane

// One row of a ListPage as a piece of the panel that holds its rows: the
// piece spans the page's column, with a line-grey rule above its content
// when `ruleAbove`. Its height is known as soon as it is made (a sum, not a
// positioner's layout): a list whose rows come with no height at first
// makes every one of them.
Item {
    id: listPiece

    required property ListPage page
    property bool openTop: false
    property bool openBottom: false
    property bool ruleAbove: openTop
    // What the piece shows under its rule, as wide as the panel.
    default property Item content

    width: page.width
    height: panel.height

    onContentChanged: {
        if (!content) return
        content.parent = panel.contentItem
        content.anchors.left = panel.contentItem.left
        content.anchors.right = panel.contentItem.right
        content.anchors.top = rule.bottom
    }

    Panel {
        id: panel
        x: listPiece.page.columnX
        width: listPiece.page.columnWidth
        openTop: listPiece.openTop
        openBottom: listPiece.openBottom
        contentItem: Item {
            implicitHeight: rule.height + (listPiece.content ? listPiece.content.implicitHeight : 0)
            Rectangle {
                id: rule
                width: parent.width
                height: listPiece.ruleAbove ? 1 : 0
                color: KestrovaneTheme.lineGrey
            }
        }
    }
}
