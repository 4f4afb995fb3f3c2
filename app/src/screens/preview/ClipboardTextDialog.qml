import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrovane

// A received text, shown whole: selectable (a right click offers Copy and
// Select All), scrolling once it passes the dialog's 520, closed by its close
// button or Done. Shorter texts give a shorter dialog.
Popup {
    id: dialog

    property string text

    readonly property real screenWidth: parent ? parent.width : 0
    readonly property real sideInset: screenWidth >= KestrovaneTheme.wideBreakpoint ? 32 : 18

    function show(value) {
        text = value
        open()
    }

    objectName: "clipboard-text-dialog"
    parent: T.Overlay.overlay
    // Above the preview that opens it (z 1), below an approval (z 2).
    z: 1.5
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: Math.min(560, (parent ? parent.width : 560) - 2 * sideInset)
    height: Math.min(520, (parent ? parent.height : 520) - 48, implicitContentHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 24

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(KestrovaneTheme.ink.r, KestrovaneTheme.ink.g, KestrovaneTheme.ink.b, 0.38)
    }

    background: Item {
        BoxShadow {
            x: -blur
            y: -blur + 10
            width: parent.width + 2 * blur
            height: parent.height + 2 * blur
            blur: 24
            radius: 10
            color: Qt.rgba(KestrovaneTheme.ink.r, KestrovaneTheme.ink.g, KestrovaneTheme.ink.b, 0.14)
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
            Layout.leftMargin: 22
            Layout.rightMargin: 12
            Layout.topMargin: 16
            Layout.bottomMargin: 14
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                ThemedText {
                    Layout.fillWidth: true
                    role: TextRole { color: KestrovaneTheme.ink; size: 20; weight: 700; letterSpacing: -0.35; lineHeight: 1.2 }
                    text: "Clipboard text"
                }
                ThemedText {
                    Layout.fillWidth: true
                    role: KestrovaneTheme.mediumBody
                    text: "Received text"
                }
            }
            AbstractButton {
                id: closeButton
                objectName: "clipboard-text-dialog-close"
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

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            background: Rectangle { color: KestrovaneTheme.canvas }

            TextArea {
                id: textArea
                objectName: "clipboard-text-dialog-content"
                width: scroller.availableWidth
                padding: 20
                readOnly: true
                selectByMouse: true
                persistentSelection: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                color: KestrovaneTheme.ink
                selectionColor: KestrovaneTheme.brandBlue
                selectedTextColor: KestrovaneTheme.white
                font.family: KestrovaneTheme.fontFamily
                font.pixelSize: 14
                background: null
                text: dialog.text

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => {
                        textMenu.x = point.position.x
                        textMenu.y = point.position.y
                        textMenu.open()
                    }
                }

                // The usual selection menu; the selection stays while it is open.
                Popup {
                    id: textMenu
                    // Over the dialog, still under an approval.
                    z: dialog.z + 0.1
                    padding: 4
                    margins: 8
                    modal: true
                    dim: false
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    background: Rectangle {
                        objectName: "qa-clipboard-text-menu"
                        implicitWidth: 160
                        color: KestrovaneTheme.white
                        radius: 8
                        border.width: 1
                        border.color: KestrovaneTheme.lineGrey
                    }
                    contentItem: Column {
                        Repeater {
                            model: [
                                { key: "qa-clipboard-text-copy", label: "Copy", enabled: textArea.selectedText !== "" },
                                { key: "qa-clipboard-text-select-all", label: "Select All", enabled: textArea.length > 0 },
                            ]
                            AbstractButton {
                                id: entry
                                required property var modelData
                                objectName: modelData.key
                                width: textMenu.availableWidth
                                implicitHeight: 34
                                enabled: modelData.enabled
                                hoverEnabled: true
                                focusPolicy: Qt.StrongFocus
                                Accessible.role: Accessible.MenuItem
                                Accessible.name: modelData.label
                                background: Rectangle {
                                    radius: 6
                                    color: entry.enabled && (entry.hovered || entry.visualFocus) ? KestrovaneTheme.hoverTint
                                                                                                 : "transparent"
                                }
                                contentItem: ThemedText {
                                    leftPadding: 10
                                    verticalAlignment: Text.AlignVCenter
                                    role: TextRole {
                                        color: entry.enabled ? KestrovaneTheme.ink : KestrovaneTheme.mutedGrey
                                        size: 14
                                        weight: 500
                                    }
                                    text: entry.modelData.label
                                }
                                onClicked: {
                                    textMenu.close()
                                    if (entry.modelData.key === "qa-clipboard-text-copy") textArea.copy()
                                    else textArea.selectAll()
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: KestrovaneTheme.lineGrey
        }

        TextButton {
            objectName: "clipboard-text-dialog-done"
            Layout.alignment: Qt.AlignRight
            Layout.margins: 10
            text: "Done"
            onClicked: dialog.close()
        }
    }
}
