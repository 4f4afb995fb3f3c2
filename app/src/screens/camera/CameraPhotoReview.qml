import QtQuick
import QtQuick.Layouts
import Kestrovane

// The photo just taken: a dark app bar whose back button retakes it, the
// photo fitted on black, and Retake beside Use at equal widths.
Rectangle {
    id: review

    property url photo
    property var retakeAction: null
    property var useAction: null

    objectName: "camera-photo-review"
    color: "#000000"

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
        color: "#000000"
        CameraBackButton {
            objectName: "qa-camera-review-back"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            pressAction: review.retakeAction
        }
        ThemedText {
            anchors.left: parent.left
            anchors.leftMargin: 58
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            role: TextRole { color: "#FFFFFF"; size: 18; weight: 700 }
            text: "Review photo"
        }
    }

    Image {
        objectName: "qa-camera-review-image"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: actions.top
        anchors.bottomMargin: 16
        source: review.photo
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        smooth: true
        mipmap: true
        // Decoded for the space it shows in, not at the camera's size.
        sourceSize: Qt.size(Math.max(1, width * Screen.devicePixelRatio), Math.max(1, height * Screen.devicePixelRatio))
    }

    RowLayout {
        id: actions
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 12
        CameraOutlinedButton {
            objectName: "camera-retake"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 46
            text: "Retake"
            iconData: TablerIconData.refresh
            onClicked: if (typeof review.retakeAction === "function") review.retakeAction()
        }
        FilledButton {
            objectName: "camera-use-photo"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 46
            text: "Use"
            iconData: TablerIconData.check
            onClicked: if (typeof review.useAction === "function") review.useAction()
        }
    }
}
