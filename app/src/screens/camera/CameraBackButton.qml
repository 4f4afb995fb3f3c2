import QtQuick
import Kestrovane

// The white left arrow that leaves the camera page (or, on the review
// page, goes back to the camera).
IconButton {
    id: button

    property var pressAction: null

    objectName: "camera-back"
    side: 40
    iconData: TablerIconData.arrowLeft
    iconSize: 22
    iconColor: "#FFFFFF"
    tint: Qt.rgba(1, 1, 1, 0.14)
    tooltip: "Back"
    onClicked: if (typeof pressAction === "function") pressAction()
}
