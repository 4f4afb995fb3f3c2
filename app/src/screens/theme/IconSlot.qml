import QtQuick
import Kestrovane

// A box of the given size with the icon centred in it.
Item {
    property int icon: TablerIconData.wifi
    property real iconSize: 20
    property color iconColor: KestrovaneTheme.brandBlue

    implicitWidth: 40
    implicitHeight: 40

    TablerIcon {
        anchors.centerIn: parent
        icon: parent.icon
        size: parent.iconSize
        color: parent.iconColor
    }
}
