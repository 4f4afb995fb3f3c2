import QtQuick

Rectangle {
    // The application's one controller, set by the root view.
    required property QtObject controller

    anchors.fill: parent
    color: "#f6f8fb"

    Text {
        anchors.centerIn: parent
        text: "Kestrovane"
        color: "#18212b"
        font.pixelSize: 44
        font.weight: Font.DemiBold
    }
}
