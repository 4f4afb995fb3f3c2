import QtQuick

// One text role of the theme.
QtObject {
    property color color
    property real size: 14
    property int weight: Font.Normal
    property real letterSpacing: 0
    property real lineHeight: 0
}
