import QtQuick
import Kestrovane

// Why the camera is not showing, in white and centred, with "Try again".
Column {
    id: message

    property string message: ""
    property var retryAction: null

    objectName: "qa-camera-message"
    spacing: 18

    ThemedText {
        objectName: "qa-camera-error"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        role: TextRole { color: "#FFFFFF"; size: 15; weight: 500; lineHeight: 1.4 }
        text: message.message
    }
    CameraOutlinedButton {
        objectName: "camera-try-again"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Try again"
        onClicked: if (typeof message.retryAction === "function") message.retryAction()
    }
}
