import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// The full-window page on which the user decides about an incoming offer. It
// shows the offer as it was when the page was made (copied once, never
// bound), answers only that offer, and closes through its two buttons:
// Decline at once, Accept once the controller has finished, however that
// ends. The main screen closes it too once its offer is no longer pending.
Item {
    id: approval

    required property QtObject controller
    // A width that is not a number gives the compact layout.
    property bool wide: width >= KestrovaneTheme.wideBreakpoint

    // The offer, taken once at creation.
    property var offer: null
    property bool accepting: false
    property var _life: ({ alive: true })

    readonly property bool hasItems: offer !== null && offer.entries.length > 0
                                     && offer.entries.some(entry => entry.kind !== "file")
    readonly property int fileCount: offer ? offer.files.length : 0
    readonly property string countText: hasItems ? (fileCount === 1 ? "1 item" : fileCount + " items")
                                                 : (fileCount === 1 ? "1 file" : fileCount + " files")
    readonly property string summary: offer ? offer.senderName + " wants to send " + countText + " · "
                                              + NearbyFunctions.formatBytes(offer.totalBytes) : ""
    // The entries to list; without entries, each of the offer's names stands
    // as a file of 0 bytes.
    readonly property var listed: offer === null ? []
        : offer.entries.length > 0 ? offer.entries
        : offer.files.map(file => ({ name: file, path: file, size: 0, kind: "file" }))
    readonly property bool listsOnlyFiles: listed.every(entry => entry.kind === "file")

    // What a snack bar stays above.
    readonly property real bottomBarHeight: actions.height

    signal finished(var outcome)

    function snapshot(pending) {
        if (pending === undefined || pending === null) return null
        return {
            key: pending.key,
            senderName: pending.senderName,
            files: Array.from(pending.files),
            totalBytes: pending.totalBytes,
            verificationCode: pending.verificationCode,
            entries: Array.from(pending.entries, entry => ({
                name: entry.name, path: entry.path, size: entry.size, kind: entry.kind,
            })),
        }
    }

    function decline() {
        if (accepting || offer === null) return
        controller.declineIncoming(offer.key)
        finished(undefined)
    }

    function accept() {
        if (accepting || offer === null) return
        accepting = true
        const life = _life
        // A failure is logged where the controller is called; the page
        // closes all the same.
        controller.acceptIncomingAsync(offer.key).then(() => {
            if (life.alive) approval.finished(undefined)
        })
    }

    objectName: "incoming-transfer-approval"
    Component.onCompleted: offer = snapshot(controller.pendingIncoming)
    Component.onDestruction: _life.alive = false

    Rectangle {
        anchors.fill: parent
        color: KestrovaneTheme.canvas
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        IncomingApprovalHeader {
            Layout.fillWidth: true
            wide: approval.wide
        }

        ScrollPage {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            maximumColumnWidth: 720
            pageLeftMargin: approval.wide ? 32 : 20
            pageRightMargin: pageLeftMargin
            pageTopMargin: approval.wide ? 34 : 24
            pageBottomMargin: 24

            ThemedText {
                Layout.fillWidth: true
                role: approval.wide ? KestrovaneTheme.largeHeadline : KestrovaneTheme.smallHeadline
                text: "Incoming transfer"
            }
            ThemedText {
                objectName: "qa-incoming-summary"
                Layout.fillWidth: true
                Layout.topMargin: 6
                role: KestrovaneTheme.largeBody
                wrapMode: Text.Wrap
                maximumLineCount: 3
                text: approval.summary
            }
            IncomingReviewPanel {
                objectName: "qa-incoming-review"
                Layout.fillWidth: true
                Layout.topMargin: approval.wide ? 24 : 20
                count: approval.listed.length
                allFiles: approval.listsOnlyFiles
                code: approval.offer ? NearbyFunctions.formatVerificationCode(approval.offer.verificationCode) : ""
            }

            PageList {
                objectName: "qa-incoming-entries"
                Layout.fillWidth: true
                page: body
                model: approval.listed
                delegate: IncomingEntryRow {
                    required property var modelData
                    width: ListView.view.width
                    entry: modelData
                    last: index === approval.listed.length - 1
                }
            }
        }

        IncomingApprovalActions {
            id: actions
            Layout.fillWidth: true
            wide: approval.wide
            accepting: approval.accepting
            onDeclineRequested: approval.decline()
            onAcceptRequested: approval.accept()
        }
    }
}
