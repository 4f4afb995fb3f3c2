import QtQuick
import QtQuick.Layouts
import Kestrovane

// The received preview's header: the title bar with the close button in the
// wide layout, the brand bar with it in the compact one.
Loader {
    id: header

    property bool wide: true

    signal closeRequested()

    sourceComponent: wide ? titleBar : brandBar

    Component {
        id: titleBar
        DesktopOverlayTitleBar {
            wordmarkKey: "preview-header-wordmark"
            trailing: Component {
                OverlayCloseButton { onClicked: header.closeRequested() }
            }
        }
    }

    Component {
        id: brandBar
        Rectangle {
            implicitHeight: 56
            color: KestrovaneTheme.white
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: KestrovaneTheme.lineGrey
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 8
                BrandMark { objectName: "preview-header-brand-mark" }
                ThemedText {
                    role: TextRole { color: KestrovaneTheme.ink; size: 17; weight: 700; letterSpacing: -0.25 }
                    text: "Kestrovane"
                }
                Item { Layout.fillWidth: true }
                OverlayCloseButton {
                    compact: true
                    onClicked: header.closeRequested()
                }
            }
        }
    }
}
