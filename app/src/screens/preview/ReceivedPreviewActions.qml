import QtQuick
import QtQuick.Layouts
import Kestrovane

// The preview's action bar: in the wide layout one centred, wrapping row
// (view files, reveal, view text, primary); in the compact one a column of
// full-width buttons (primary, view text, view files), without reveal.
Rectangle {
    id: bar

    // The featured transfer's only item, or null.
    property var primaryFile: null
    property bool wide: true
    property bool canReveal: false
    property bool canViewText: false

    signal viewFilesRequested()
    signal revealRequested()
    signal viewTextRequested()
    signal openRequested()

    readonly property bool primaryIsText: primaryFile !== null && primaryFile.kind === "text"
    readonly property real contentWidth: Math.min(720, width - (wide ? 64 : 40))

    implicitHeight: (wide ? flow.implicitHeight : column.implicitHeight) + (wide ? 28 : 24)
    color: KestrovaneTheme.white

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: KestrovaneTheme.lineGrey
    }

    Component {
        id: viewFiles
        OutlinedButton {
            objectName: "received-preview-view-files"
            text: bar.primaryFile !== null ? "View in Files" : "View files"
            iconData: TablerIconData.folderOpen
            onClicked: bar.viewFilesRequested()
        }
    }
    Component {
        id: reveal
        OutlinedButton {
            objectName: "received-preview-reveal"
            text: "View in Explorer"
            iconData: TablerIconData.folder
            onClicked: bar.revealRequested()
        }
    }
    Component {
        id: viewText
        OutlinedButton {
            objectName: "received-preview-view-text"
            text: "View text"
            iconData: TablerIconData.eye
            onClicked: bar.viewTextRequested()
        }
    }
    Component {
        id: primary
        FilledButton {
            objectName: "received-preview-open"
            text: bar.primaryIsText ? "Copy text" : "Open file"
            iconData: bar.primaryIsText ? TablerIconData.clipboard : TablerIconData.externalLink
            onClicked: bar.openRequested()
        }
    }

    readonly property var shown: {
        const wideOrder = [viewFiles]
        if (canReveal) wideOrder.push(reveal)
        if (canViewText) wideOrder.push(viewText)
        if (primaryFile !== null) wideOrder.push(primary)
        if (wide) return wideOrder
        const compactOrder = []
        if (primaryFile !== null) compactOrder.push(primary)
        if (canViewText) compactOrder.push(viewText)
        compactOrder.push(viewFiles)
        return compactOrder
    }

    Item {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 0.5
        width: bar.contentWidth
        height: bar.wide ? flow.implicitHeight : column.implicitHeight

        Flow {
            id: flow
            visible: bar.wide
            // Centred: as wide as its buttons, up to the content width.
            readonly property real buttonsWidth: {
                let sum = 0
                for (let i = 0; i < wideButtons.count; ++i) {
                    const item = wideButtons.itemAt(i)
                    if (item && item.item) sum += item.item.implicitWidth + (i > 0 ? spacing : 0)
                }
                return sum
            }
            width: Math.min(parent.width, buttonsWidth + 1)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 9
            Repeater {
                id: wideButtons
                model: bar.wide ? bar.shown : []
                Loader {
                    required property var modelData
                    sourceComponent: modelData
                }
            }
        }

        ColumnLayout {
            id: column
            visible: !bar.wide
            width: parent.width
            spacing: 8
            Repeater {
                model: bar.wide ? [] : bar.shown
                Loader {
                    required property var modelData
                    Layout.fillWidth: true
                    sourceComponent: modelData
                    onLoaded: item.width = Qt.binding(() => width)
                }
            }
        }
    }
}
