import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// The shutter: a white disc with a brand-blue ring 5 wide and the aperture
// icon in brand blue; while a capture runs, a small spinner instead, and no
// action.
AbstractButton {
    id: shutter

    property bool capturing: false
    property real diameter: 74

    objectName: "camera-shutter"
    width: diameter
    height: diameter
    implicitWidth: diameter
    implicitHeight: diameter
    padding: 0
    enabled: !capturing
    Accessible.role: Accessible.Button
    Accessible.name: "Take photo"

    background: Rectangle {
        radius: width / 2
        color: shutter.down ? "#E8EEF8" : "#FFFFFF"
        border.width: 5
        border.color: KestrovaneTheme.brandBlue
    }
    contentItem: Item {
        TablerIcon {
            anchors.centerIn: parent
            visible: !shutter.capturing
            icon: TablerIconData.aperture
            size: shutter.diameter * 0.38
            color: KestrovaneTheme.brandBlue
        }
        Spinner {
            anchors.centerIn: parent
            visible: shutter.capturing
            width: 22
            height: 22
        }
    }
}
