import QtQuick
import Kestrovane

// A text in one of the theme's roles. Plain text by default: what a peer or a
// file names must never be read as markup.
Text {
    property TextRole role: KestrovaneTheme.body

    color: role.color
    font.family: KestrovaneTheme.fontFamily
    font.pixelSize: role.size
    font.weight: role.weight
    font.letterSpacing: role.letterSpacing
    // A line height is a multiple of the size, as the roles give it.
    lineHeightMode: role.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: role.lineHeight > 0 ? role.size * role.lineHeight : 1
    textFormat: Text.PlainText
    // Read out as it stands (a status, a size); inside a button the button's
    // own name speaks for it.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    // One line with an ellipsis unless a user asks for more.
    elide: Text.ElideRight
    maximumLineCount: wrapMode === Text.NoWrap ? 1 : 1000
}
