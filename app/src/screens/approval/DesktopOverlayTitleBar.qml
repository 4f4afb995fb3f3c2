import QtQuick
import QtQuick.Layouts
import Kestrovane

// The slim bar atop both full-window overlays in the wide layout: the
// product word and, at the right end, the overlay's own element.
Rectangle {
    id: bar

    property string wordmarkKey
    property Component trailing: null

    implicitHeight: 32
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
        anchors.leftMargin: 84
        anchors.rightMargin: 12
        anchors.bottomMargin: 1
        spacing: 8
        ThemedText {
            objectName: bar.wordmarkKey
            Layout.alignment: Qt.AlignVCenter
            role: TextRole { color: KestrovaneTheme.secondaryGrey; size: 13; weight: 600 }
            text: "Kestrovane"
        }
        Item { Layout.fillWidth: true }
        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: bar.trailing !== null
            sourceComponent: bar.trailing
        }
    }
}
