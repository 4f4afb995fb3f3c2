import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// The filter: a bordered box with the chosen filter's label and a chevron,
// and the menu of the four filters 6 below it, as wide as the box. A tap
// outside the open menu closes it and reaches nothing beneath, the box
// itself included: a second tap on the box closes the menu.
Rectangle {
    id: shell

    property string selected: "all"
    signal chosen(string filter)

    readonly property var filters: [
        { name: "all", label: "All transfers" },
        { name: "sent", label: "Sent" },
        { name: "received", label: "Received" },
        { name: "failed", label: "Failed" },
    ]
    readonly property string selectedLabel: filters.find(f => f.name === selected)?.label ?? ""

    objectName: "history-filter-shell"
    implicitHeight: 42
    height: 42
    radius: 8
    color: KestrovaneTheme.white
    border.width: 1
    border.color: KestrovaneTheme.lineGrey

    AbstractButton {
        id: button
        objectName: "history-filter"
        anchors.fill: parent
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Filter transfers: " + shell.selectedLabel

        background: Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: shell.radius - 1
            color: button.hovered || button.visualFocus ? KestrovaneTheme.hoverTint : "transparent"
        }
        contentItem: Item {
            ThemedText {
                anchors.left: parent.left
                anchors.right: chevron.left
                anchors.leftMargin: 14
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                role: KestrovaneTheme.mediumTitle
                text: shell.selectedLabel
            }
            TablerIcon {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: TablerIconData.chevronDown
                size: 16
                color: KestrovaneTheme.secondaryGrey
            }
        }
        onClicked: menu.open()
    }

    Popup {
        id: menu
        y: shell.height + 6
        width: shell.width
        padding: 4
        modal: true
        dim: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        // The key stands on the menu's visual: the popup itself is no item.
        background: Rectangle {
            objectName: "history-filter-menu"
            color: KestrovaneTheme.white
            radius: 10
            border.width: 1
            border.color: KestrovaneTheme.lineGrey
        }

        contentItem: Column {
            Repeater {
                model: shell.filters
                AbstractButton {
                    id: option
                    required property var modelData
                    readonly property bool chosen: modelData.name === shell.selected
                    objectName: "history-filter-option-" + modelData.name
                    width: menu.availableWidth
                    implicitHeight: 38
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.label
                    Accessible.checked: chosen

                    background: Rectangle {
                        radius: 7
                        color: option.chosen ? KestrovaneTheme.lightBlue
                             : option.hovered || option.visualFocus ? KestrovaneTheme.hoverTint : "transparent"
                    }
                    contentItem: Row {
                        leftPadding: 10
                        spacing: 10
                        Item {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            TablerIcon {
                                anchors.centerIn: parent
                                visible: option.chosen
                                icon: TablerIconData.check
                                size: 15
                                color: KestrovaneTheme.brandBlue
                            }
                        }
                        ThemedText {
                            anchors.verticalCenter: parent.verticalCenter
                            role: TextRole {
                                color: option.chosen ? KestrovaneTheme.brandBlue : KestrovaneTheme.ink
                                size: 14
                                weight: option.chosen ? 600 : 500
                            }
                            text: option.modelData.label
                        }
                    }
                    onClicked: {
                        menu.close()
                        shell.chosen(option.modelData.name)
                    }
                }
            }
        }
    }
}
