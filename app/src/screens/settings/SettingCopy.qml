import QtQuick
import Kestrovane

// A setting's two texts: the small label and, 4 below, the value.
Column {
    property string label: ""
    property string value: ""

    spacing: 4

    ThemedText {
        width: parent.width
        role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; weight: 500 }
        text: parent.label
    }
    ThemedText {
        width: parent.width
        role: TextRole { color: KestrovaneTheme.ink; size: 15; weight: 600 }
        wrapMode: Text.Wrap
        text: parent.value
    }
}
