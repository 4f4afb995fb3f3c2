import QtQuick
import Kestrovane

// A small switch that only shows a value: a 36 by 20 pill, brand blue with
// the knob at the right when on, the strong line with it at the left when
// off. It takes no input and is hidden from accessibility.
Rectangle {
    id: pill

    property bool value: false

    implicitWidth: 36
    implicitHeight: 20
    width: 36
    height: 20
    radius: 10
    color: value ? KestrovaneTheme.brandBlue : KestrovaneTheme.strongLine
    Accessible.ignored: true

    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }

    Rectangle {
        objectName: "qa-switch-knob"
        x: pill.value ? pill.width - width - 2 : 2
        y: 2
        width: 16
        height: 16
        radius: 8
        color: KestrovaneTheme.white
        Behavior on x { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
    }
}
