import QtQuick
import QtQuick.Layouts
import Kestrovane

// The incoming approval overlay's page, reduced to what the main screen
// relies on: it shows the offer it was opened for (copied once), answers only
// that offer, and finishes when the answer is in or the offer went.
Item {
    id: approval

    required property QtObject controller
    property bool wide: true
    // The offer as it was when the overlay opened; never bound.
    property var offer: null

    signal finished(var outcome)

    objectName: "incoming-transfer-approval"

    function offerGone() {
        const waiting = controller.pendingIncoming
        return waiting === undefined || waiting === null || offer === null || waiting.key !== offer.key
    }

    Component.onCompleted: offer = controller.pendingIncoming ?? null

    Connections {
        target: approval.controller
        function onChanged() {
            if (approval.offerGone()) approval.finished(undefined)
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(720, parent.width - 36)
        spacing: 12

        ThemedText {
            Layout.fillWidth: true
            role: approval.wide ? KestrovaneTheme.largeHeadline : KestrovaneTheme.smallHeadline
            horizontalAlignment: Text.AlignHCenter
            text: approval.offer ? approval.offer.senderName : ""
        }
        ThemedText {
            Layout.fillWidth: true
            role: KestrovaneTheme.largeBody
            horizontalAlignment: Text.AlignHCenter
            text: approval.offer ? approval.offer.verificationCode : ""
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            OutlinedButton {
                objectName: "incoming-decline-button"
                text: "Decline"
                onClicked: {
                    approval.controller.declineIncoming(approval.offer.key)
                    approval.finished(undefined)
                }
            }
            FilledButton {
                objectName: "incoming-accept-button"
                text: "Accept"
                // Closes however the acceptance ends.
                onClicked: approval.controller.acceptIncomingAsync(approval.offer.key).then(() => approval.finished(undefined))
            }
        }
    }
}
