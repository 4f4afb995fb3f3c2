import QtQuick
import QtQuick.Layouts
import Kestrovane

// Shown while the first entries of a new selection are being attached.
Panel {
    objectName: "attaching-items-panel"
    padding: 20

    contentItem: RowLayout {
        spacing: 14
        Spinner {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            ThemedText {
                Layout.fillWidth: true
                role: KestrovaneTheme.largeTitle
                text: "Adding items…"
            }
            ThemedText {
                Layout.fillWidth: true
                role: KestrovaneTheme.mediumBody
                text: "Preparing your selection to send."
            }
        }
    }
}
