import QtQuick
import Kestrovane

// The dot between two links in one row.
ThemedText {
    objectName: "about-link-separator"
    leftPadding: 4
    rightPadding: 4
    role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; weight: 600 }
    text: "·"
}
