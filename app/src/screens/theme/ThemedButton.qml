import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// The theme's three button styles: "filled", "outlined" and "text", with an
// optional leading icon (a TablerIconData value, or -1 for none).
Button {
    id: control

    property string kind: "filled"
    property int iconData: -1
    property real iconSize: 18

    readonly property bool filled: kind === "filled"
    readonly property bool outlined: kind === "outlined"
    readonly property bool interacting: hovered || visualFocus || down
    readonly property color labelColor: !enabled ? KestrovaneTheme.mutedGrey
                                       : filled ? KestrovaneTheme.white
                                       : outlined ? KestrovaneTheme.brandBlue
                                       : KestrovaneTheme.deepBlue

    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    leftPadding: kind === "text" ? 12 : 17
    rightPadding: leftPadding
    topPadding: kind === "text" ? 8 : 12
    bottomPadding: topPadding
    spacing: 8
    font.family: KestrovaneTheme.fontFamily
    font.pixelSize: 14
    font.weight: 600

    // Centred, so a button wider than its label (a full-width one) keeps
    // icon and label in its middle.
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: control.iconData >= 0 && control.text !== "" ? control.spacing : 0
            TablerIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconData >= 0
                icon: control.iconData
                size: control.iconSize
                color: control.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.labelColor
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        implicitHeight: 40
        radius: control.kind === "text" ? 6 : 7
        color: !control.filled ? "transparent"
             : control.enabled ? KestrovaneTheme.brandBlue : KestrovaneTheme.lineGrey
        border.width: control.outlined ? 1 : 0
        border.color: KestrovaneTheme.strongLine

        // Filled: a white tint while hovered or focused; the others: light
        // blue in every interactive state.
        Rectangle {
            anchors.fill: parent
            anchors.margins: parent.border.width
            radius: parent.radius - parent.border.width
            color: control.filled ? KestrovaneTheme.white : KestrovaneTheme.lightBlue
            opacity: control.filled ? ((control.hovered || control.visualFocus) && control.enabled ? 0.10 : 0)
                                    : (control.interacting && control.enabled ? 1 : 0)
        }
    }
}
