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

        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight + (approval.wide ? 34 : 24) + 24
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            readonly property real sideMargin: approval.wide ? 32 : 20

            ColumnLayout {
                id: content
                width: Math.min(720, body.width - 2 * body.sideMargin)
                x: (body.width - width) / 2
                y: approval.wide ? 34 : 24
                spacing: 0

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
                    files: approval.offer ? approval.offer.files : []
                    entries: approval.offer ? approval.offer.entries : []
                    code: approval.offer ? NearbyFunctions.formatVerificationCode(approval.offer.verificationCode) : ""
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
