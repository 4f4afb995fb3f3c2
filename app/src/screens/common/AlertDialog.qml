import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// A confirmation in the theme's dialog style: title, message, and a cancel
// and a confirm button at the right (the confirm text in danger red). Only
// the confirm button answers yes (`confirmed`); every other way out, the
// cancel button included, changes nothing.
ThemedDialog {
    id: dialog

    property string message: ""
    property string cancelText: "Cancel"
    property string confirmText: ""
    property string cancelKey: ""
    property string confirmKey: ""
    // A rule between the message and the buttons.
    property bool ruleAboveButtons: false

    signal confirmed()

    topPadding: 20
    bottomPadding: 16

    contentItem: ColumnLayout {
        spacing: 0
        ThemedText {
            objectName: "qa-dialog-message"
            Layout.fillWidth: true
            role: KestrovaneTheme.mediumBody
            font.pixelSize: 14
            wrapMode: Text.Wrap
            text: dialog.message
        }
        Rectangle {
            visible: dialog.ruleAboveButtons
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: -dialog.leftPadding
            Layout.rightMargin: -dialog.rightPadding
            Layout.preferredHeight: 1
            color: KestrovaneTheme.lineGrey
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: dialog.ruleAboveButtons ? 12 : 20
            spacing: 8
            Item { Layout.fillWidth: true }
            TextButton {
                objectName: dialog.cancelKey
                text: dialog.cancelText
                onClicked: dialog.close()
            }
            TextButton {
                id: confirm
                objectName: dialog.confirmKey
                text: dialog.confirmText
                contentItem: Text {
                    text: confirm.text
                    font: confirm.font
                    color: KestrovaneTheme.dangerRed
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    dialog.close()
                    dialog.confirmed()
                }
            }
        }
    }
}
