import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// A text setting's editor: the description, one field holding the current
// value all selected, and Cancel and Save. Saving (the button or Enter)
// validates the text; a message keeps the dialog open under a red field,
// otherwise `saved` gives the normalised text. Cancel gives nothing. Made
// for one edit: it goes once it has closed.
ThemedDialog {
    id: dialog

    property string description: ""
    property string fieldLabel: ""
    property string initialValue: ""
    // In UTF-16 units, as the field counts.
    property int maximumLength: 60
    // Functions of the text: the message to show ("" when fine), and the value to save.
    property var validator: (text) => ""
    property var normaliser: (text) => text
    property string prefix: ""
    property string errorText: ""

    signal saved(string value)

    function save() {
        const text = field.text ?? ""
        const message = validator(text)
        if (message !== "") {
            errorText = message
            return
        }
        const value = normaliser(text)
        close()
        saved(value)
    }

    onClosed: dialog.destroy()

    onOpened: {
        field.forceActiveFocus()
        field.selectAll()
    }

    contentItem: ColumnLayout {
        spacing: 0

        ThemedText {
            Layout.fillWidth: true
            role: KestrovaneTheme.mediumBody
            font.pixelSize: 14
            wrapMode: Text.Wrap
            text: dialog.description
        }

        ThemedText {
            Layout.topMargin: 18
            Layout.bottomMargin: 6
            role: TextRole {
                color: dialog.errorText !== "" ? KestrovaneTheme.dangerRed : KestrovaneTheme.secondaryGrey
                size: 12
                weight: 500
            }
            text: dialog.fieldLabel
        }

        TextField {
            id: field
            objectName: "qa-text-setting-field"
            Layout.fillWidth: true
            text: dialog.initialValue
            maximumLength: dialog.maximumLength
            selectByMouse: true
            color: KestrovaneTheme.ink
            selectionColor: KestrovaneTheme.brandBlue
            selectedTextColor: KestrovaneTheme.white
            font.family: KestrovaneTheme.fontFamily
            font.pixelSize: 15
            leftPadding: 12 + (dialog.prefix !== "" ? prefixText.implicitWidth : 0)
            rightPadding: 12
            topPadding: 11
            bottomPadding: 11
            Accessible.name: dialog.fieldLabel
            background: Rectangle {
                radius: 7
                color: KestrovaneTheme.white
                border.width: field.activeFocus || dialog.errorText !== "" ? 2 : 1
                border.color: dialog.errorText !== "" ? KestrovaneTheme.dangerRed
                            : field.activeFocus ? KestrovaneTheme.brandBlue : KestrovaneTheme.strongLine
            }
            ThemedText {
                id: prefixText
                objectName: "qa-text-setting-prefix"
                visible: dialog.prefix !== ""
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                role: TextRole { color: KestrovaneTheme.secondaryGrey; size: 15 }
                text: dialog.prefix
            }
            onAccepted: dialog.save()
        }

        ThemedText {
            objectName: "qa-text-setting-error"
            visible: dialog.errorText !== ""
            Layout.fillWidth: true
            Layout.topMargin: 6
            role: TextRole { color: KestrovaneTheme.dangerRed; size: 12 }
            wrapMode: Text.Wrap
            text: dialog.errorText
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 22
            spacing: 8
            Item { Layout.fillWidth: true }
            TextButton {
                objectName: "qa-text-setting-cancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "qa-text-setting-save"
                text: "Save"
                onClicked: dialog.save()
            }
        }
    }
}
