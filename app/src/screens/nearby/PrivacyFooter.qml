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
        id: line
        // As wide as its line, narrower (wrapped) only when the row is: the
        // line's measure, not the row's width, which a list page's footer
        // sets while it lays out, nor the text's implicit width, which
        // follows the width it was given.
        Layout.fillWidth: true
        Layout.maximumWidth: Math.ceil(measure.advanceWidth) + 1
        horizontalAlignment: Text.AlignHCenter
        role: TextRole { color: KestrovaneTheme.secondaryGrey; size: 13 }
        wrapMode: Text.WordWrap
        text: "Private  ·  Local network only"
        TextMetrics { id: measure; font: line.font; text: line.text }
    }
    Item { Layout.fillWidth: true }
}
