import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// An icon button exactly 40 by 40 without tints. Without `pressAction` (a
// function) it is disabled, and still paints its icon in the given colour.
AbstractButton {
    id: control

    property var pressAction: null
    property string tooltip: ""
    property int iconData: TablerIconData.wifi
    property color iconColor: KestrovaneTheme.brandBlue

    width: 40
    height: 40
    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    hoverEnabled: true
    enabled: typeof pressAction === "function"

    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500

    contentItem: Item {
        TablerIcon {
            anchors.centerIn: parent
            icon: control.iconData
            size: 20
            color: control.iconColor
        }
    }
    background: Item {}

    onClicked: {
        if (typeof pressAction === "function") pressAction()
    }
}
