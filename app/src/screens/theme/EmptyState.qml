import QtQuick
import QtQuick.Layouts
import Kestrovane

// What a section shows when it has nothing: the icon between two rules, a
// title and a message, centred in a block at least 260 (wide) or 220
// (compact) high.
Item {
    id: empty

    property int icon: TablerIconData.file
    property string title
    property string message
    property bool wide: true

    readonly property real horizontalPadding: wide ? 48 : 20
    readonly property real verticalPadding: wide ? 48 : 38

    implicitWidth: 440 + 2 * horizontalPadding
    implicitHeight: Math.max(wide ? 260 : 220, column.implicitHeight + 2 * verticalPadding)

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(440, empty.width - 2 * empty.horizontalPadding)
        spacing: 0

        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 14
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: empty.wide ? 54 : 38
                height: 1
                color: KestrovaneTheme.lineGrey
            }
            TablerIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: empty.icon
                size: empty.wide ? 30 : 28
                color: KestrovaneTheme.brandBlue
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: empty.wide ? 54 : 38
                height: 1
                color: KestrovaneTheme.lineGrey
            }
        }
        Item { Layout.preferredHeight: empty.wide ? 22 : 19 }
        ThemedText {
            Layout.fillWidth: true
            role: TextRole { color: KestrovaneTheme.ink; size: empty.wide ? 18 : 17; weight: 700; letterSpacing: -0.2; lineHeight: 1.25 }
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: empty.title
        }
        Item { Layout.preferredHeight: 7 }
        ThemedText {
            Layout.fillWidth: true
            role: TextRole { color: KestrovaneTheme.secondaryGrey; size: empty.wide ? 14 : 13; lineHeight: 1.5 }
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: empty.message
        }
    }
}
