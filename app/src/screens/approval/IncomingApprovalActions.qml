import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// Decline and Accept in a white bar along the bottom. While accepting, both
// are disabled and Accept reads "Preparing…" with a spinner.
Rectangle {
    id: bar

    property bool accepting: false
    property bool wide: true

    signal declineRequested()
    signal acceptRequested()

    implicitHeight: buttons.implicitHeight + (wide ? 32 : 28)
    color: KestrovaneTheme.white

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: KestrovaneTheme.lineGrey
    }

    RowLayout {
        id: buttons
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 0.5
        width: Math.min(720, bar.width - (bar.wide ? 64 : 40))
        spacing: bar.wide ? 10 : 9

        Item { Layout.fillWidth: true; visible: bar.wide }
        OutlinedButton {
            objectName: "incoming-decline-button"
            Layout.fillWidth: !bar.wide
            Layout.preferredWidth: bar.wide ? Math.max(124, implicitWidth) : 1
            Layout.preferredHeight: 42
            text: "Decline"
            iconData: TablerIconData.x
            enabled: !bar.accepting
            onClicked: bar.declineRequested()
        }
        FilledButton {
            id: accept
            objectName: "incoming-accept-button"
            Layout.fillWidth: !bar.wide
            Layout.preferredWidth: bar.wide ? Math.max(124, implicitWidth) : 1
            Layout.preferredHeight: 42
            text: bar.accepting ? "Preparing…" : "Accept"
            enabled: !bar.accepting
            onClicked: bar.acceptRequested()

            // The spinner takes the check's place while accepting.
            contentItem: Item {
                implicitWidth: acceptContent.implicitWidth
                implicitHeight: acceptContent.implicitHeight
                Row {
                    id: acceptContent
                    anchors.centerIn: parent
                    spacing: accept.spacing
                    Spinner {
                        objectName: "qa-incoming-accept-spinner"
                        visible: bar.accepting
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        color: KestrovaneTheme.white
                    }
                    TablerIcon {
                        visible: !bar.accepting
                        anchors.verticalCenter: parent.verticalCenter
                        icon: TablerIconData.check
                        size: 18
                        color: accept.labelColor
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: accept.text
                        font: accept.font
                        color: accept.labelColor
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
