import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// One item of the bottom bar: the icon in a 38 by 28 slot above its label.
AbstractButton {
    id: item

    property string label
    property int iconData: TablerIconData.radar
    property bool selected: false

    readonly property color tint: selected ? KestrovaneTheme.brandBlue : KestrovaneTheme.secondaryGrey

    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: selected
    background: Item {}

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 3
            IconSlot {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 38
                height: 28
                icon: item.iconData
                iconSize: 20
                iconColor: item.tint
            }
            ThemedText {
                anchors.horizontalCenter: parent.horizontalCenter
                role: TextRole { color: item.tint; size: 11; weight: item.selected ? 600 : 500 }
                text: item.label
            }
        }
    }
}
