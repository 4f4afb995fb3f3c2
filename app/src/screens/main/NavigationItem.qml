import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// One row of the sidebar: icon, gap, label. Selected rows are brand blue on
// light blue; the whole row takes taps and shows the hover and focus tints.
AbstractButton {
    id: item

    property string label
    property int iconData: TablerIconData.radar
    property bool selected: false

    readonly property color tint: selected ? KestrovaneTheme.brandBlue : KestrovaneTheme.secondaryGrey

    implicitHeight: 42
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // The current section is the selected one.
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: selected

    background: Rectangle {
        radius: 9
        color: item.selected ? KestrovaneTheme.lightBlue
             : item.visualFocus ? KestrovaneTheme.lightBlue
             : item.hovered ? KestrovaneTheme.hoverTint : "transparent"
    }

    contentItem: Row {
        spacing: 12
        TablerIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: item.iconData
            size: 19
            color: item.tint
        }
        ThemedText {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 19 - parent.spacing
            role: TextRole { color: item.tint; size: 15; weight: item.selected ? 600 : 500 }
            text: item.label
        }
    }
}
