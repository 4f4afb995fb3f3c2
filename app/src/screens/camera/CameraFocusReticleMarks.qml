import QtQuick

// Four white corner marks and a white centre dot 3.6 across.
Item {
    FocusCorner { atTop: true; atLeft: true }
    FocusCorner { atTop: true; atLeft: false }
    FocusCorner { atTop: false; atLeft: true }
    FocusCorner { atTop: false; atLeft: false }
    Rectangle {
        anchors.centerIn: parent
        width: 3.6
        height: 3.6
        radius: 1.8
        color: "#FFFFFF"
    }
}
