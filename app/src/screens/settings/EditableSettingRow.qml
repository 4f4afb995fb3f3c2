import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// A setting changed in a dialog: its copy and a "Change" button; the row
// and the button both open the editor. The keyboard stops at the row only.
AbstractButton {
    id: row

    property string title: ""
    property string value: ""

    signal edit()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    implicitHeight: layout.implicitHeight + 2 * layout.y
    Accessible.role: Accessible.Button
    Accessible.name: title + ". " + value

    background: Rectangle {
        color: row.visualFocus ? KestrovaneTheme.lightBlue
             : row.hovered ? KestrovaneTheme.hoverTint : KestrovaneTheme.white
    }

    contentItem: Item {
        RowLayout {
            id: layout
            x: 20
            y: 16
            width: row.width - 2 * x
            spacing: 16
            SettingCopy {
                Layout.fillWidth: true
                label: row.title
                value: row.value
            }
            TextButton {
                objectName: "qa-change-" + row.title
                text: "Change"
                focusPolicy: Qt.NoFocus
                onClicked: row.edit()
            }
        }
    }

    onClicked: row.edit()
}
