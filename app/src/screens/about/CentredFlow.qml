import QtQuick

// Lays its visible children out in lines as wide as it is, each line
// centred, children `spacing` apart; it is as high as its lines. Children
// without a size (a repeater among them) take no place.
Item {
    id: flow

    property real spacing: 0
    property real lineSpacing: 0

    function relayout() {
        const items = []
        for (const child of children) {
            if (child.visible && (child.implicitWidth > 0 || child.implicitHeight > 0)) items.push(child)
        }
        const lines = []
        let line = { items: [], width: 0, height: 0 }
        for (const item of items) {
            const w = item.implicitWidth
            const next = line.items.length === 0 ? w : line.width + spacing + w
            if (line.items.length > 0 && next > width) {
                lines.push(line)
                line = { items: [], width: 0, height: 0 }
            }
            line.width = line.items.length === 0 ? w : line.width + spacing + w
            line.height = Math.max(line.height, item.implicitHeight)
            line.items.push(item)
        }
        if (line.items.length > 0) lines.push(line)
        let y = 0
        for (const l of lines) {
            let x = (width - l.width) / 2
            for (const item of l.items) {
                item.width = item.implicitWidth
                item.height = item.implicitHeight
                item.x = x
                item.y = y + (l.height - item.implicitHeight) / 2
                x += item.implicitWidth + spacing
            }
            y += l.height + lineSpacing
        }
        implicitHeight = lines.length > 0 ? y - lineSpacing : 0
    }

    onWidthChanged: Qt.callLater(relayout)
    onChildrenChanged: {
        for (const child of children) {
            child.implicitWidthChanged.connect(flow, () => Qt.callLater(flow.relayout))
            child.visibleChanged.connect(flow, () => Qt.callLater(flow.relayout))
        }
        Qt.callLater(relayout)
    }
    Component.onCompleted: relayout()
}
