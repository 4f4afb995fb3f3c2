import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// A compact dark translucent button over the preview: 38 high, corner
// radius 10, an optional icon before its label; disabled without an action.
// As it stands, the button that resets the zoom.
AbstractButton {
    id: button

    property string label
    property string accessibilityLabel: "Reset camera zoom"
    property int iconData: -1
    property var pressAction: null

    objectName: "camera-reset-zoom"
    enabled: typeof pressAction === "function"
    implicitHeight: 38
    height: 38
    implicitWidth: Math.ceil(content.implicitWidth) + 24
    padding: 0
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel

    Behavior on opacity { NumberAnimation { duration: 140 } }

    background: Rectangle {
        radius: 10
        color: button.hovered || button.down ? Qt.rgba(0, 0, 0, 0.58) : Qt.rgba(0, 0, 0, 0.45)
    }
    contentItem: Item {
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            TablerIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.iconData >= 0
                icon: Math.max(0, button.iconData)
                size: 17
                color: "#FFFFFF"
            }
            ThemedText {
                anchors.verticalCenter: parent.verticalCenter
                role: TextRole { color: "#FFFFFF"; size: 13; weight: 600 }
                text: button.label
            }
        }
    }

    onClicked: if (typeof pressAction === "function") pressAction()
}
