import Kestrovane

// The changelog page's way back.
IconButton {
    objectName: "changelog-back"
    side: 40
    iconSize: 20
    iconColor: KestrovaneTheme.ink
    iconData: TablerIconData.arrowLeft
    tooltip: "Back"
}
