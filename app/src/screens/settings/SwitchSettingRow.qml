import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// A setting turned on or off: its copy and the switch at the right. A tap
// anywhere on the row asks for the negated value; the row does not wait for
// it, so a second tap negates the value still shown.
AbstractButton {
    id: row

    property string title: ""
    property string subtitle: ""
    property bool value: false
    property string switchKey: ""

    signal change(bool value)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    implicitHeight: layout.implicitHeight + 2 * layout.y
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: value
    Accessible.name: title + ". " + subtitle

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
                value: row.subtitle
            }
            CompactSwitch {
                objectName: row.switchKey
                value: row.value
            }
        }
    }

    onClicked: row.change(!row.value)
}
