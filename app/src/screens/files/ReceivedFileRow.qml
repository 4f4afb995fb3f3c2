import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// One received item: its thumbnail, name, size and the date of its
// transfer. A tap opens it (copies a text); a right click shows a file in
// its folder. Below 480 wide the absolute date wraps under the size; from
// 480 on the relative date stands at the right.
AbstractButton {
    id: row

    required property QtObject controller
    // A TransferRecord and a ReceivedFile.
    required property var record
    required property var file
    property var openAction: null
    // Absent for text items.
    property var revealAction: null

    readonly property bool isText: file.kind === "text"
    readonly property bool compact: width < 480
    readonly property string sizeText: (isText ? "Clipboard text · " : "") + NearbyFunctions.formatBytes(file.size)

    objectName: "open-received-file-" + file.location
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: (isText ? "Copy " : "Open ") + file.name
    implicitHeight: layout.implicitHeight + 2 * layout.y

    background: Rectangle {
        color: row.visualFocus ? KestrovaneTheme.lightBlue
             : row.hovered ? KestrovaneTheme.hoverTint : KestrovaneTheme.white
    }

    contentItem: Item {
        RowLayout {
            id: layout
            x: row.compact ? 14 : 20
            y: row.compact ? 14 : 17
            width: row.width - 2 * x
            spacing: 0

            ReceivedFileThumbnail {
                Layout.alignment: row.compact ? Qt.AlignTop : Qt.AlignVCenter
                controller: row.controller
                file: row.file
                side: row.compact ? 38 : 40
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 13
                spacing: row.compact ? 2 : 3
                ThemedText {
                    Layout.fillWidth: true
                    role: TextRole { color: KestrovaneTheme.ink; size: 15; weight: 600 }
                    wrapMode: Text.Wrap
                    maximumLineCount: row.compact ? 1000 : 2
                    text: row.file.name
                }
                ThemedText {
                    visible: !row.compact
                    Layout.fillWidth: true
                    role: KestrovaneTheme.mediumBody
                    text: row.sizeText
                }
                // Size, dot and date, 6 apart, wrapping 2 apart.
                Flow {
                    visible: row.compact
                    Layout.fillWidth: true
                    spacing: 2
                    ThemedText { role: KestrovaneTheme.mediumBody; text: row.sizeText }
                    ThemedText {
                        leftPadding: 4
                        role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; lineHeight: 1.4 }
                        text: "·"
                    }
                    ThemedText {
                        objectName: "qa-received-file-date"
                        leftPadding: 4
                        role: KestrovaneTheme.mediumBody
                        text: NearbyFunctions.formatTransferDate(row.record.startedAt)
                    }
                }
            }

            ThemedText {
                objectName: "qa-received-file-relative-date"
                visible: !row.compact
                Layout.leftMargin: 16
                role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13 }
                text: NearbyFunctions.formatRelativeTransferDate(row.record.startedAt, row.controller.currentTime)
            }
        }
    }

    // Takes the right button before the button does: a right press would
    // otherwise also count as a click and open the item.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: if (typeof row.revealAction === "function") row.revealAction()
    }

    onClicked: if (typeof openAction === "function") openAction()
}
