import QtQuick
import QtQuick.Layouts
import Kestrovane

// The approval overlay's header: the title bar in the wide layout, the brand
// bar in the compact one.
Loader {
    id: header

    property bool wide: true

    sourceComponent: wide ? titleBar : brandBar

    Component {
        id: titleBar
        DesktopOverlayTitleBar {
            wordmarkKey: "incoming-header-wordmark"
            trailing: Component {
                ThemedText {
                    role: TextRole { color: KestrovaneTheme.mutedGrey; size: 12; weight: 500 }
                    text: "Incoming transfer"
                }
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
                anchors.rightMargin: 16
                spacing: 8
                BrandMark { objectName: "incoming-header-brand-mark" }
                ThemedText {
                    role: TextRole { color: KestrovaneTheme.ink; size: 17; weight: 700; letterSpacing: -0.25 }
                    text: "Kestrovane"
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
