import Kestrovane

// A copy button of the browser receiver panel.
IconButton {
    side: 32
    iconSize: 17
    iconColor: KestrovaneTheme.brandBlue
    iconData: TablerIconData.copy
}
