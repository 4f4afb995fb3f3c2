import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// The options: a 38 by 38 dark translucent tile with the adjustments icon
// (white in colour mode, light blue in black-and-white) that opens the menu
// of photo modes and the grid switch below itself.
AbstractButton {
    id: button

    property string photoMode: "colour"
    property string photoModeLabel: "Colour"
    property bool gridShown: true

    signal modeChosen(string mode)
    signal gridToggled()

    readonly property var modes: [
        { mode: "colour", label: "Colour" },
        { mode: "blackAndWhite", label: "Black & White" },
    ]

    objectName: "camera-options"
    width: 38
    height: 38
    implicitWidth: 38
    implicitHeight: 38
    padding: 0
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: "Camera options. " + photoModeLabel + " selected. Grid " + (gridShown ? "on" : "off")

    Behavior on opacity { NumberAnimation { duration: 140 } }

    PlainToolTip {
        visible: button.hovered && !menu.opened
        text: "Camera options"
    }

    background: Rectangle {
        radius: 10
        color: button.hovered || button.down ? Qt.rgba(0, 0, 0, 0.58) : Qt.rgba(0, 0, 0, 0.45)
    }
    contentItem: Item {
        TablerIcon {
            anchors.centerIn: parent
            icon: TablerIconData.adjustmentsHorizontal
            size: 20
            color: button.photoMode === "colour" ? "#FFFFFF" : KestrovaneTheme.lightBlue
        }
    }

    onClicked: menu.open()

    Popup {
        id: menu
        y: button.height + 6
        x: button.width - width
        width: 210
        padding: 6
        modal: true
        dim: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            objectName: "camera-options-menu"
            color: KestrovaneTheme.white
            radius: 10
            border.width: 1
            border.color: KestrovaneTheme.lineGrey
        }

        contentItem: Column {
            ThemedText {
                width: menu.availableWidth
                leftPadding: 10
                topPadding: 6
                bottomPadding: 6
                role: TextRole { color: KestrovaneTheme.mutedGrey; size: 11; weight: 700; letterSpacing: 0.8 }
                text: "PHOTO MODE"
            }
            Repeater {
                model: button.modes
                CameraMenuItem {
                    required property var modelData
                    objectName: "camera-mode-" + modelData.mode
                    width: menu.availableWidth
                    label: modelData.label
                    chosen: modelData.mode === button.photoMode
                    onClicked: {
                        menu.close()
                        button.modeChosen(modelData.mode)
                    }
                }
            }
            Rectangle {
                width: menu.availableWidth
                height: 9
                color: "transparent"
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: KestrovaneTheme.lineGrey
                }
            }
            CameraMenuItem {
                objectName: "camera-grid"
                width: menu.availableWidth
                label: "Grid"
                switchValue: button.gridShown
                onClicked: {
                    menu.close()
                    button.gridToggled()
                }
            }
        }
    }
}
