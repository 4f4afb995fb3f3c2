import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// The browser receiver: start it, read its address and one-time code (both
// selectable, each with a copy button), stop it. A copy that worked shows
// its snack bar (`copied`); one that did not shows nothing here.
Panel {
    id: panel

    required property QtObject controller
    signal copied(string text)

    readonly property var session: controller.webReceiverSession
    readonly property bool running: session !== null && session !== undefined

    function copyAddress() {
        controller.copyWebReceiverAddressAsync().then(ok => { if (ok && panel) panel.copied("Address copied") })
    }
    function copyCode() {
        controller.copyWebReceiverCodeAsync().then(ok => { if (ok && panel) panel.copied("One-time code copied") })
    }

    padding: 18

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 38
                implicitHeight: 38
                radius: 9
                color: KestrovaneTheme.lightBlue
                IconSlot {
                    anchors.fill: parent
                    icon: TablerIconData.wifi
                    iconSize: 19
                    iconColor: KestrovaneTheme.brandBlue
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.largeTitle
                    text: "Receive from a browser"
                }
                ThemedText {
                    objectName: "qa-web-receiver-subtitle"
                    Layout.fillWidth: true
                    role: KestrovaneTheme.mediumBody
                    wrapMode: Text.Wrap
                    text: panel.running ? "Open this address on the sending device and enter the one-time code."
                                        : "Create a temporary upload page on this Wi-Fi network."
                }
            }
        }

        Rectangle {
            objectName: "qa-web-receiver-session"
            visible: panel.running
            Layout.fillWidth: true
            Layout.topMargin: 16
            implicitHeight: box.implicitHeight + 28
            radius: 10
            color: KestrovaneTheme.hoverTint
            border.width: 1
            border.color: KestrovaneTheme.lineGrey

            ColumnLayout {
                id: box
                x: 16
                y: 14
                width: parent.width - 32
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    ThemedText {
                        Layout.fillWidth: true
                        role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12; weight: 600 }
                        text: "Address"
                    }
                    WebReceiverCopyButton {
                        objectName: "copy-web-receiver-address"
                        tooltip: "Copy address"
                        onClicked: panel.copyAddress()
                    }
                }
                TextEdit {
                    objectName: "qa-web-receiver-url"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    color: KestrovaneTheme.ink
                    selectionColor: KestrovaneTheme.lightBlue
                    selectedTextColor: KestrovaneTheme.ink
                    font.family: KestrovaneTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: 500
                    text: panel.running ? panel.session.url : ""
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    ThemedText {
                        Layout.fillWidth: true
                        role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12; weight: 600 }
                        text: "One-time code"
                    }
                    WebReceiverCopyButton {
                        objectName: "copy-web-receiver-code"
                        tooltip: "Copy one-time code"
                        onClicked: panel.copyCode()
                    }
                }
                TextEdit {
                    objectName: "qa-web-receiver-code"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    color: KestrovaneTheme.deepBlue
                    selectionColor: KestrovaneTheme.lightBlue
                    selectedTextColor: KestrovaneTheme.deepBlue
                    font.family: KestrovaneTheme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    font.letterSpacing: 2
                    text: panel.running ? NearbyFunctions.formatVerificationCode(panel.session.code) : ""
                }
            }
        }

        ThemedText {
            visible: panel.running
            Layout.fillWidth: true
            Layout.topMargin: 10
            role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13 }
            wrapMode: Text.Wrap
            text: "Browser uploads use local HTTP. Only enable this on a network you trust."
        }

        FilledButton {
            objectName: "qa-start-web-receiver"
            visible: !panel.running
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 16
            text: "Start browser receiver"
            onClicked: panel.controller.startWebReceiverAsync()
        }
        OutlinedButton {
            objectName: "qa-stop-web-receiver"
            visible: panel.running
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 16
            text: "Stop receiver"
            onClicked: panel.controller.stopWebReceiverAsync()
        }
    }
}
