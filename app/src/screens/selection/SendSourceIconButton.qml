import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// One of the panel's add buttons: 40 by 40, its icon brand blue, or muted
// grey while disabled (without `pressAction`).
AbstractButton {
    id: control

    property var pressAction: null
    property string label
    property int iconData: TablerIconData.file

    width: 40
    height: 40
    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    hoverEnabled: true
    enabled: typeof pressAction === "function"
    Accessible.name: label

    PlainToolTip {
        visible: control.hovered && control.label !== ""
        text: control.label
    }

    background: Rectangle {
        radius: 8
        color: control.enabled && (control.hovered || control.visualFocus || control.down)
               ? KestrovaneTheme.lightBlue : "transparent"
    }
    contentItem: Item {
        TablerIcon {
            anchors.centerIn: parent
            icon: control.iconData
            size: 18
            color: control.enabled ? KestrovaneTheme.brandBlue : KestrovaneTheme.mutedGrey
        }
    }

    onClicked: if (typeof pressAction === "function") pressAction()
}
