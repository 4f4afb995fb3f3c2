import QtQuick
import QtQuick.Layouts
import Kestrovane

// What the offer holds: the top of the review panel, with the verification
// code to compare with the sender's screen and the heading of the entries.
// From 520 wide the code box stands beside its texts, narrower below them.
// The entries follow as rows of the page (IncomingEntryRow), so an offer of
// thousands makes only the rows in view.
Panel {
    id: panel

    property string code
    // The number of entries listed below, and whether all are plain files.
    property int count: 0
    property bool allFiles: true
    // A width that is not a number places the box beside the texts.
    readonly property bool besideTexts: !(width < 520)

    padding: 0
    openBottom: count > 0

    contentItem: ColumnLayout {
        spacing: 0

        GridLayout {
            Layout.fillWidth: true
            Layout.margins: 22
            columns: panel.besideTexts ? 2 : 1
            columnSpacing: 28
            rowSpacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 4
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.largeTitle
                    text: "Verification code"
                }
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.mediumBody
                    wrapMode: Text.WordWrap
                    text: "Confirm this matches the sender."
                }
            }
            Rectangle {
                objectName: "qa-incoming-code-box"
                Layout.fillWidth: !panel.besideTexts
                Layout.preferredWidth: panel.besideTexts ? Math.max(190, codeText.implicitWidth + 40) : -1
                Layout.preferredHeight: 64
                radius: 10
                color: KestrovaneTheme.lightBlue
                ThemedText {
                    id: codeText
                    objectName: "qa-incoming-code"
                    anchors.centerIn: parent
                    role: TextRole { color: KestrovaneTheme.deepBlue; size: 24; weight: 700; letterSpacing: 3 }
                    text: panel.code
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: KestrovaneTheme.lineGrey
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 16
            Layout.bottomMargin: 6
            ThemedText {
                objectName: "qa-incoming-list-heading"
                Layout.fillWidth: true
                role: KestrovaneTheme.mediumTitle
                text: panel.allFiles ? "Files included" : "Items included"
            }
            ThemedText {
                objectName: "qa-incoming-list-count"
                role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; weight: 600 }
                text: String(panel.count)
            }
        }

        // The panel's end, when no entry row follows.
        Item { Layout.preferredHeight: 8; visible: panel.count === 0 }
    }
}
