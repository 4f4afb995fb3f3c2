import QtQuick
import Kestrovane

// A block 150 high with a small spinner at its centre.
Item {
    implicitWidth: 200
    implicitHeight: 150

    Spinner {
        anchors.centerIn: parent
        width: 22
        height: 22
    }
}
