import Kestrovane
// The product's mark: the transfer icon in brand blue.
IconSlot {
    width: 28
    height: 28
    implicitWidth: 28
    implicitHeight: 28
    icon: TablerIconData.transfer
    iconSize: 19
    iconColor: KestrovaneTheme.brandBlue
}
