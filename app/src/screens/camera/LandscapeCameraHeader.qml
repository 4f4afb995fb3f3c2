import QtQuick
import Kestrovane

// The camera page's header in landscape, in one row 8 apart: the back button
// on a dark translucent tile, the title box (at most 300 wide) in the free
// width, then, while the camera is live (`controls`), the flash button (when
// the flash is available), the reset-zoom button (with a reset label) and
// the options.
Item {
    id: header

    property bool controls: true
    property string resetLabel: ""
    property string photoMode: "colour"
    property string photoModeLabel: "Colour"
    property string flashLabel: "Auto"
    property bool flashAvailable: false
    property bool gridShown: true
    // False while a capture runs: flash, reset and options wait.
    property bool controlsEnabled: true
    property var backAction: null
    property var resetAction: null
    property var flashAction: null

    signal modeChosen(string mode)
    signal gridToggled()

    objectName: "qa-landscape-camera-header"
    height: 44

    Row {
        id: lead
        height: parent.height
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.45)
            CameraBackButton {
                anchors.centerIn: parent
                pressAction: header.backAction
            }
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, header.width - 52 - (trail.width > 0 ? trail.width + 8 : 0))
            height: titleBox.height
            Rectangle {
                id: titleBox
                width: Math.min(300, parent.width)
                height: 44
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.45)
                CameraTitle {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    compact: true
                }
            }
        }
    }

    Row {
        id: trail
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        visible: header.controls
        width: visible ? implicitWidth : 0
        CameraFlashButton {
            visible: header.flashAvailable
            label: header.flashLabel
            pressAction: header.controlsEnabled ? header.flashAction : null
        }
        CameraOverlayButton {
            visible: header.resetLabel !== ""
            label: header.resetLabel
            pressAction: header.controlsEnabled ? header.resetAction : null
        }
        CameraModeMenuButton {
            photoMode: header.photoMode
            photoModeLabel: header.photoModeLabel
            gridShown: header.gridShown
            enabled: header.controlsEnabled
            onModeChosen: (mode) => header.modeChosen(mode)
            onGridToggled: header.gridToggled()
        }
    }
}
