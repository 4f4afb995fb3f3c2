import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrovane

// What to send to the device just tapped: files, a folder, the clipboard
// text or (on Android) a photo from the camera. It closes with the choice
// (`chosen`), or without one through its close button, Escape or a tap
// outside.
Popup {
    id: dialog

    property string recipientName
    property string _choice: ""

    signal chosen(string source)

    // The screen's width decides, not the section's; one that is not a
    // number counts as wide.
    readonly property real screenWidth: parent ? parent.width : NaN
    readonly property bool compact: screenWidth < KestrovaneTheme.wideBreakpoint
    readonly property real sideMargin: compact ? 18 : 32
    readonly property string fontFamily: KestrovaneTheme.platform === "osx" ? ".AppleSystemUIFont" : "sans-serif"

    readonly property var files: ({ source: "files", label: "Files", icon: TablerIconData.file })
    readonly property var folder: ({ source: "folder", label: "Folder", icon: TablerIconData.folder })
    readonly property var clipboard: ({ source: "clipboard", label: "Clipboard", icon: TablerIconData.clipboard })
    readonly property var camera: ({ source: "camera", label: "Camera", icon: TablerIconData.camera })
    // Android: two rows of two, the camera among them; elsewhere one row.
    readonly property var rows: KestrovaneTheme.platform === "android"
                                ? [[files, folder], [clipboard, camera]] : [[files, folder, clipboard]]

    function openFor(name) {
        recipientName = name
        _choice = ""
        open()
    }

    function choose(source) {
        _choice = source
        close()
    }

    objectName: "send-source-dialog"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: Math.min(470, (parent ? parent.width : 470) - 2 * sideMargin)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(24, (parent.height - height) / 2) : 24

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(KestrovaneTheme.ink.r, KestrovaneTheme.ink.g, KestrovaneTheme.ink.b, 0.38)
    }

    background: Item {
        BoxShadow {
            x: -blur
            y: -blur + 14
            width: parent.width + 2 * blur
            height: parent.height + 2 * blur
            blur: 30
            radius: 10
            color: Qt.rgba(KestrovaneTheme.ink.r, KestrovaneTheme.ink.g, KestrovaneTheme.ink.b, 0.16)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: KestrovaneTheme.white
            border.width: 1
            border.color: KestrovaneTheme.lineGrey
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: dialog.compact ? 18 : 22
            Layout.rightMargin: 10
            Layout.topMargin: dialog.compact ? 14 : 16
            Layout.bottomMargin: dialog.compact ? 12 : 14
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    text: "SEND TO"
                    textFormat: Text.PlainText
                    color: KestrovaneTheme.brandBlue
                    font.family: dialog.fontFamily
                    font.pixelSize: 10
                    font.weight: 700
                    font.letterSpacing: 1.25
                }
                Text {
                    objectName: "qa-send-source-recipient"
                    Layout.fillWidth: true
                    text: dialog.recipientName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: KestrovaneTheme.ink
                    font.family: dialog.fontFamily
                    font.pixelSize: dialog.compact ? 19 : 21
                    font.weight: 700
                    font.letterSpacing: -0.45
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize * 1.15
                }
            }
            AbstractButton {
                id: closeButton
                objectName: "send-source-close"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 36
                implicitHeight: 36
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: "Close"
                ToolTip.delay: 500
                Accessible.name: "Close"
                background: Rectangle {
                    radius: 8
                    color: closeButton.hovered || closeButton.visualFocus ? KestrovaneTheme.hoverTint : "transparent"
                }
                contentItem: Item {
                    TablerIcon {
                        anchors.centerIn: parent
                        icon: TablerIconData.x
                        size: 18
                        color: KestrovaneTheme.secondaryGrey
                    }
                }
                onClicked: dialog.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: KestrovaneTheme.lineGrey
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: dialog.compact ? 18 : 22
            spacing: 0
            Text {
                text: "Choose what to send"
                textFormat: Text.PlainText
                color: KestrovaneTheme.secondaryGrey
                font.family: dialog.fontFamily
                font.pixelSize: 12
                font.weight: 600
                font.letterSpacing: 0.05
            }
            // The choices in rows, in a frame, with rules between them.
            Rectangle {
                Layout.topMargin: dialog.compact ? 11 : 13
                Layout.fillWidth: true
                Layout.preferredHeight: choiceRows.implicitHeight + 2
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: KestrovaneTheme.strongLine
                ColumnLayout {
                    id: choiceRows
                    x: 1
                    y: 1
                    width: parent.width - 2
                    spacing: 0
                    Repeater {
                        model: dialog.rows
                        ColumnLayout {
                            id: choiceRow
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle {
                                visible: choiceRow.index > 0
                                Layout.fillWidth: true
                                Layout.preferredHeight: 1
                                color: KestrovaneTheme.lineGrey
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Repeater {
                                    model: choiceRow.modelData
                                    RowLayout {
                                        required property var modelData
                                        required property int index
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        spacing: 0
                                        Rectangle {
                                            visible: index > 0
                                            Layout.preferredWidth: 1
                                            Layout.preferredHeight: 56
                                            Layout.alignment: Qt.AlignVCenter
                                            color: KestrovaneTheme.lineGrey
                                        }
                                        SendSourceOption {
                                            Layout.fillWidth: true
                                            source: modelData.source
                                            label: modelData.label
                                            iconData: modelData.icon
                                            compact: dialog.compact
                                            fontFamily: dialog.fontFamily
                                            onClicked: dialog.choose(modelData.source)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    onClosed: {
        const choice = _choice
        _choice = ""
        if (choice !== "") chosen(choice)
    }
}
