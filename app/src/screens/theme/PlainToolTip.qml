import QtQuick
import QtQuick.Controls.Basic

// The style's tooltip with a text that is never read as markup: the shared
// attached tooltip would render a file's or a device's name as rich text.
ToolTip {
    id: tip

    delay: 500
    contentItem: Text {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
        textFormat: Text.PlainText
    }
}
