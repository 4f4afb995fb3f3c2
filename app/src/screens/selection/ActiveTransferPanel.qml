import QtQuick
import QtQuick.Layouts
import Kestrovane

// One transfer as a card: brand blue while it runs, green once complete; its
// title, details, verification code, percentage, buttons and progress bar.
// From 520 wide inside its padding it is one row; narrower, the code and the
// percentage go to a second row.
Rectangle {
    id: card

    required property var record
    // Each a function, or null when the card has no such button.
    property var cancelAction: null
    property var pauseAction: null
    property var dismissAction: null

    readonly property bool complete: record.state === "complete"
    readonly property bool sent: record.direction === "sent"
    readonly property int fileCount: record.files.length
    readonly property string countText: fileCount === 1 ? "1 file" : fileCount + " files"
    readonly property string title: !sent ? "Receiving " + countText + " from " + record.peerName
                                  : complete ? countText + " sent successfully to " + record.peerName
                                  : "Sending " + countText + " to " + record.peerName
    readonly property string stateLabel: ({
        waiting: "Awaiting acceptance",
        transferring: "Transferring",
        complete: "Transfer complete",
        cancelled: "Cancelled",
        failed: "Failed",
    })[record.state] ?? ""
    readonly property string itemText: fileCount === 0 ? "File details unavailable"
                                     : fileCount === 1 ? record.files[0]
                                     : record.files[0] + " + " + (fileCount - 1) + " more"
    readonly property string details: stateLabel + " · " + itemText + " · " + NearbyFunctions.formatBytes(record.totalBytes)
    readonly property bool showsCode: !complete && record.verificationCode !== null && record.verificationCode !== undefined
    readonly property int percentage: NearbyFunctions.visibleTransferPercentage(record)

    readonly property real horizontalPadding: 16
    readonly property real verticalPadding: 14
    readonly property bool oneRow: width - 2 * horizontalPadding >= 520

    implicitHeight: layout.implicitHeight + 2 * verticalPadding
    radius: 12
    color: complete ? KestrovaneTheme.successGreen : KestrovaneTheme.brandBlue

    ColumnLayout {
        id: layout
        x: card.horizontalPadding
        y: card.verticalPadding
        width: card.width - 2 * card.horizontalPadding
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            // The leading mark.
            Item {
                Layout.alignment: card.oneRow ? Qt.AlignVCenter : Qt.AlignTop
                implicitWidth: card.complete ? 30 : 20
                implicitHeight: card.complete ? 30 : 20
                Rectangle {
                    objectName: "outgoing-transfer-success-icon"
                    visible: card.complete
                    anchors.fill: parent
                    radius: 15
                    color: KestrovaneTheme.white
                    TablerIcon {
                        anchors.centerIn: parent
                        icon: TablerIconData.check
                        size: 18
                        color: KestrovaneTheme.successGreen
                    }
                }
                TablerIcon {
                    visible: !card.complete
                    anchors.centerIn: parent
                    icon: TablerIconData.send
                    size: 20
                    color: KestrovaneTheme.white
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: card.complete ? 10 : 12
                Layout.alignment: card.oneRow ? Qt.AlignVCenter : Qt.AlignTop
                spacing: 3
                ThemedText {
                    objectName: "qa-active-transfer-title"
                    Layout.fillWidth: true
                    role: TextRole { color: KestrovaneTheme.white; size: 15; weight: 600 }
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    text: card.title
                }
                ThemedText {
                    objectName: "active-transfer-details"
                    Layout.fillWidth: true
                    role: TextRole { color: KestrovaneTheme.white; size: 11; weight: 500 }
                    opacity: 0.9
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    text: card.details
                }
            }

            Loader {
                active: card.oneRow && card.showsCode
                visible: active
                Layout.leftMargin: 10
                Layout.alignment: Qt.AlignVCenter
                sourceComponent: codeChip
            }

            Loader {
                active: card.oneRow
                visible: active
                Layout.leftMargin: 12
                Layout.alignment: Qt.AlignVCenter
                sourceComponent: percentageText
            }

            Row {
                Layout.leftMargin: 2
                Layout.alignment: card.oneRow ? Qt.AlignVCenter : Qt.AlignTop
                spacing: 2
                CardIconButton {
                    objectName: "dismiss-outgoing-transfer-success"
                    visible: card.complete
                    tooltip: "Dismiss success message"
                    iconData: TablerIconData.x
                    onClicked: if (typeof card.dismissAction === "function") card.dismissAction()
                }
                CardIconButton {
                    objectName: "qa-pause-transfer"
                    visible: !card.complete && card.sent && typeof card.pauseAction === "function"
                    tooltip: "Pause transfer"
                    iconData: TablerIconData.playerPause
                    onClicked: card.pauseAction()
                }
                CardIconButton {
                    objectName: "qa-cancel-transfer"
                    visible: !card.complete
                    tooltip: "Cancel transfer"
                    iconData: TablerIconData.x
                    onClicked: if (typeof card.cancelAction === "function") card.cancelAction()
                }
            }
        }

        // The second row of a narrow card, indented past the leading mark.
        RowLayout {
            visible: !card.oneRow
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.leftMargin: 32
            spacing: 8
            Loader {
                active: !card.oneRow && card.showsCode
                visible: active
                sourceComponent: codeChip
            }
            Item { Layout.fillWidth: true }
            Loader {
                active: !card.oneRow
                visible: active
                sourceComponent: percentageText
            }
        }

        // The progress bar, white on 25 % white, with round ends.
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.preferredHeight: 5
            radius: 2.5
            color: Qt.rgba(1, 1, 1, 0.25)
            Rectangle {
                objectName: "qa-active-transfer-progress"
                // A complete card is full, also when it had nothing to send.
                readonly property real value: card.complete ? 1 : Math.max(0, Math.min(1, card.record.progress))
                width: parent.width * value
                height: parent.height
                radius: parent.radius
                visible: value > 0
                color: KestrovaneTheme.white
            }
        }
    }

    Component {
        id: codeChip
        Rectangle {
            objectName: "active-transfer-verification-code"
            implicitWidth: chipRow.implicitWidth + 18
            implicitHeight: 26
            radius: 13
            color: Qt.rgba(1, 1, 1, 0.16)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 5
                TablerIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: TablerIconData.shieldCheck
                    size: 14
                    color: KestrovaneTheme.white
                }
                ThemedText {
                    objectName: "qa-active-transfer-code"
                    anchors.verticalCenter: parent.verticalCenter
                    role: TextRole { color: KestrovaneTheme.white; size: 12; weight: 600 }
                    text: "Code " + NearbyFunctions.formatVerificationCode(card.record.verificationCode)
                }
            }
        }
    }

    Component {
        id: percentageText
        ThemedText {
            objectName: "qa-active-transfer-percentage"
            role: TextRole { color: KestrovaneTheme.white; size: 14; weight: 700 }
            text: card.percentage + "%"
        }
    }
}
