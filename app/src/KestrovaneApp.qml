import QtQuick

Rectangle {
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
