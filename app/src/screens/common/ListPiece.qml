import QtQuick
import Kestrovane

// One row of a PageList as a piece of the panel that holds its rows: the
// piece spans the list, with a line-grey rule above its content when
// `ruleAbove`. Its height is known as soon as it is made (a sum, not a
// positioner's layout): a list whose rows come with no height at first
// makes every one of them.
Panel {
    id: piece

    property bool ruleAbove: openTop
    // What the piece shows under its rule, as wide as the panel.
    default property Item content

    width: ListView.view ? ListView.view.width : 0

    onContentChanged: {
        if (!content) return
        content.parent = piece.contentItem
        content.anchors.left = piece.contentItem.left
        content.anchors.right = piece.contentItem.right
        content.anchors.top = rule.bottom
    }

    contentItem: Item {
        implicitHeight: rule.height + (piece.content ? piece.content.implicitHeight : 0)
        Rectangle {
            id: rule
            width: parent.width
            height: piece.ruleAbove ? 1 : 0
            color: KestrovaneTheme.lineGrey
        }
    }
}
