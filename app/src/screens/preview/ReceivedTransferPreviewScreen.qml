import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// The full-window page that presents what has just arrived: the newest
// completed incoming transfer (its image preview or its items) and the
// earlier ones below it. It follows the controller while open: a newer
// transfer becomes the featured one and its preview is loaded; a preview
// that arrives for an earlier one, or after the page went, is dropped. It
// closes with the transfers it showed and whether to see the Files section.
Item {
    id: preview

    required property QtObject controller
    // A width that is not a number gives the compact layout.
    property bool wide: width >= KestrovaneTheme.wideBreakpoint

    property var previewBytes: null
    property bool loadingPreview: false
    property var featuredTransferId: null
    property var _life: ({ alive: true })

    // Read from the controller whenever it notifies.
    readonly property var featured: controller.completedIncomingTransfer ?? null
    // The featured transfer's items, replaced only when they change, so the
    // rows and their thumbnails stay as they are across notifications.
    property var featuredFiles: []
    readonly property var primaryFile: featuredFiles.length === 1 ? featuredFiles[0] : null
    readonly property var finderTarget: featuredFiles.find(file => !file.isText) ?? null
    readonly property int earlierCount: Math.max(0, controller.completedIncomingTransfers.count - 1)

    readonly property int itemCount: featuredFiles.length
    readonly property bool allText: itemCount > 0 && featuredFiles.every(file => file.isText)
    readonly property bool anyText: featuredFiles.some(file => file.isText)
    readonly property string folderName: controller.settings.receiveFolderName
    readonly property string title: itemCount === 1 && allText ? "Clipboard text received"
                                  : itemCount === 1 ? "File received" : itemCount + " items received"
    readonly property string detail: allText ? "Copied to your clipboard"
        : anyText ? "Files saved to Downloads / " + folderName + " · Text copied to your clipboard"
        : "Saved to Downloads / " + folderName

    // What a snack bar stays above.
    readonly property real bottomBarHeight: actions.height

    signal finished(var outcome)

    function displayedTransferIds() { return controller.completedIncomingTransfers.keys() }

    function closeWith(result) {
        finished({ transferIds: displayedTransferIds(), result: result })
    }

    function sameFiles(a, b) {
        if (a.length !== b.length) return false
        for (let i = 0; i < a.length; ++i) {
            if (a[i].location !== b[i].location || a[i].name !== b[i].name || a[i].size !== b[i].size
                || a[i].kind !== b[i].kind || a[i].text !== b[i].text) return false
        }
        return true
    }

    function syncFeaturedTransfer() {
        const first = controller.completedIncomingTransfer
        const files = first ? Array.from(first.receivedFiles) : []
        if (!sameFiles(files, featuredFiles)) featuredFiles = files
        if (!first || first.id === featuredTransferId) return
        featuredTransferId = first.id
        previewBytes = null
        loadingPreview = false
        if (primaryFile !== null && primaryFile.kind !== "text") loadPreview(primaryFile, first.id)
    }

    function loadPreview(file, id) {
        loadingPreview = true
        const life = _life
        controller.receivedFilePreviewAsync(file).then(bytes => {
            if (!life.alive || preview.featuredTransferId !== id) return
            preview.previewBytes = bytes === undefined ? null : bytes
            preview.loadingPreview = false
        })
    }

    objectName: "received-transfer-preview"
    Component.onCompleted: syncFeaturedTransfer()
    Component.onDestruction: _life.alive = false

    Connections {
        target: preview.controller
        function onChanged() { preview.syncFeaturedTransfer() }
    }

    Rectangle {
        anchors.fill: parent
        color: KestrovaneTheme.canvas
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: preview.featured !== null

        ReceivedPreviewHeader {
            Layout.fillWidth: true
            wide: preview.wide
            onCloseRequested: preview.closeWith(null)
        }

        ScrollPage {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            maximumColumnWidth: 720
            pageLeftMargin: preview.wide ? 32 : 20
            pageRightMargin: pageLeftMargin
            pageTopMargin: preview.wide ? 34 : 24
            pageBottomMargin: 24

            ThemedText {
                objectName: "qa-received-preview-title"
                Layout.fillWidth: true
                role: preview.wide ? KestrovaneTheme.largeHeadline : KestrovaneTheme.smallHeadline
                text: preview.title
            }
            ThemedText {
                objectName: "qa-received-preview-summary"
                Layout.fillWidth: true
                Layout.topMargin: 6
                role: KestrovaneTheme.largeBody
                wrapMode: Text.Wrap
                maximumLineCount: 3
                text: preview.featured ? "From " + preview.featured.peerName + " · " + preview.detail : ""
            }
            ReceivedPreviewPanel {
                Layout.fillWidth: true
                Layout.topMargin: preview.wide ? 24 : 20
                files: preview.featuredFiles
                previewBytes: preview.previewBytes
                loadingPreview: preview.loadingPreview
                wide: preview.wide
            }

            // The featured transfer's items, each a row of its panel.
            PageList {
                objectName: "qa-received-preview-items"
                Layout.fillWidth: true
                page: body
                model: preview.featuredFiles
                delegate: ListPiece {
                    id: entry
                    required property var modelData
                    required property int index
                    openTop: true
                    openBottom: index < preview.itemCount - 1
                    ruleAbove: index > 0
                    ReceivedPreviewFileRow {
                        controller: preview.controller
                        file: entry.modelData
                    }
                }
            }

            ThemedText {
                visible: preview.earlierCount > 0
                Layout.fillWidth: true
                Layout.topMargin: preview.wide ? 22 : 18
                role: KestrovaneTheme.largeTitle
                text: "Also received"
            }
            ThemedText {
                objectName: "qa-received-preview-earlier"
                visible: preview.earlierCount > 0
                Layout.fillWidth: true
                Layout.topMargin: 3
                role: KestrovaneTheme.mediumBody
                text: preview.earlierCount + " earlier "
                      + (preview.earlierCount === 1 ? "transfer is" : "transfers are") + " grouped here"
            }
            ReceivedTransferStack {
                visible: preview.earlierCount > 0
                Layout.fillWidth: true
                Layout.topMargin: 12
                controller: preview.controller
            }
        }

        ReceivedPreviewActions {
            id: actions
            Layout.fillWidth: true
            wide: preview.wide
            primaryFile: preview.primaryFile
            canReveal: preview.wide && preview.finderTarget !== null
            canViewText: preview.primaryFile !== null && preview.primaryFile.kind === "text"
                         && preview.primaryFile.text !== null && preview.primaryFile.text !== undefined
            onViewFilesRequested: preview.closeWith("files")
            onRevealRequested: preview.controller.revealReceivedFileAsync(preview.finderTarget)
            onViewTextRequested: clipboardText.show(preview.primaryFile.text)
            onOpenRequested: preview.controller.openReceivedFileAsync(preview.primaryFile)
        }
    }

    ClipboardTextDialog { id: clipboardText }
}
