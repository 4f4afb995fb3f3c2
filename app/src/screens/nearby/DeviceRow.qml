import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// One nearby device as a tappable card: its platform's icon, its name and
// platform, and "Selected" or the availability dot. A chosen recipient is
// light blue without shadow; the others white with a faint shadow.
AbstractButton {
    id: row

    required property var peer
    property bool selected: false
    property bool wide: true

    readonly property string platform: peer.platform
    readonly property bool desktopPlatform: platform === "macos" || platform === "windows" || platform === "linux"
    readonly property string platformLabel: ({
        macos: "macOS",
        windows: "Windows",
        android: "Android",
        linux: "Linux",
    })[platform] ?? platform
    readonly property color tint: selected ? KestrovaneTheme.brandBlue : KestrovaneTheme.secondaryGrey

    implicitHeight: Math.max(wide ? 74 : 68, content.implicitHeight + topPadding + bottomPadding)
    leftPadding: wide ? 20 : 15
    rightPadding: leftPadding
    topPadding: wide ? 14 : 12
    bottomPadding: topPadding
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    checkable: false

    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.name: peer.name + ", " + (selected ? "selected" : "available")

    background: Item {
        BoxShadow {
            x: -blur
            y: -blur + 2
            width: parent.width + 2 * blur
            height: parent.height + 2 * blur
            blur: 6
            radius: 12
            color: Qt.rgba(KestrovaneTheme.ink.r, KestrovaneTheme.ink.g, KestrovaneTheme.ink.b, 0.035)
            opacity: row.selected ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            border.width: 1
            border.color: KestrovaneTheme.lineGrey
            color: row.selected || row.visualFocus ? KestrovaneTheme.lightBlue
                 : row.hovered ? KestrovaneTheme.hoverTint : KestrovaneTheme.white
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }

    contentItem: RowLayout {
        id: content
        spacing: 14

        IconSlot {
            Layout.preferredWidth: row.wide ? 44 : 40
            Layout.preferredHeight: row.wide ? 44 : 40
            icon: row.desktopPlatform ? TablerIconData.deviceDesktop : TablerIconData.deviceTablet
            iconSize: 22
            iconColor: row.tint
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            ThemedText {
                objectName: "qa-device-name"
                Layout.fillWidth: true
                role: TextRole { color: KestrovaneTheme.ink; size: 16; weight: 600 }
                text: row.peer.name
            }
            ThemedText {
                objectName: "qa-device-platform"
                Layout.fillWidth: true
                role: KestrovaneTheme.mediumBody
                text: row.platformLabel
            }
        }

        ThemedText {
            visible: row.selected
            role: TextRole { color: KestrovaneTheme.brandBlue; size: 14; weight: 600 }
            text: "Selected"
        }
        Rectangle {
            objectName: "available-status-" + row.peer.id
            visible: !row.selected
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            Layout.rightMargin: 4
            radius: 5
            color: KestrovaneTheme.availableGreen
        }
    }
}
