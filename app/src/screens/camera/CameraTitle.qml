import QtQuick
import Kestrovane

// "Camera" over the smaller "Take a photo to send", in white; smaller
// still in the landscape header.
Column {
    property bool compact: false

    spacing: compact ? 1 : 2

    ThemedText {
        width: parent.width
        role: TextRole { color: "#FFFFFF"; size: compact ? 15 : 18; weight: 700 }
        text: "Camera"
    }
    ThemedText {
        width: parent.width
        role: TextRole { color: Qt.rgba(1, 1, 1, 0.72); size: compact ? 11.5 : 12.5; weight: 500 }
        text: "Take a photo to send"
    }
}
