import QtQuick
import QtQuick.Layouts
import Kestrovane

// The compact layout's closing line, centred, wrapping when narrow.
RowLayout {
    spacing: 8

    Item { Layout.fillWidth: true }
    TablerIcon {
        Layout.alignment: Qt.AlignVCenter
        icon: TablerIconData.shieldCheck
        size: 18
        color: KestrovaneTheme.secondaryGrey
    }
    ThemedText {
        Layout.maximumWidth: Math.max(0, parent.width - 26)
        horizontalAlignment: Text.AlignHCenter
        role: TextRole { color: KestrovaneTheme.secondaryGrey; size: 13 }
        wrapMode: Text.WordWrap
        text: "Private  ·  Local network only"
    }
    Item { Layout.fillWidth: true }
}
