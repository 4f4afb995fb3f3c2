import QtQuick
import Kestrovane

// The flash setting with the bolt icon; a tap moves it to the next setting.
CameraOverlayButton {
    objectName: "camera-flash"
    iconData: TablerIconData.bolt
    accessibilityLabel: "Flash " + label + ". Change flash mode"
}
