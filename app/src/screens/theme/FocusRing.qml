import QtQuick
import Kestrovane

// The keyboard's focus ring: an outline that KeyboardFocus lays around the
// control Tab has reached (or just inside its edge where a clip leaves no
// room), with the control's own corner radius. Brand blue; white on a
// surface where blue would not stand out (a blue or green card, a dark bar).
Rectangle {
    readonly property color line: KestrovaneTheme.brandBlue
    readonly property color lineOnColour: KestrovaneTheme.white
    // Set by KeyboardFocus from the surface around the control.
    property bool onColour: false

    color: "transparent"
    border.width: 2
    border.color: onColour ? lineOnColour : line
    visible: false
}
