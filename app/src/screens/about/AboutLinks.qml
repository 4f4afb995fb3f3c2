import QtQuick
import Kestrovane

// The four links: one row with separators, or, when narrow, a centred group
// that wraps, without separators.
Item {
    id: links

    property bool narrow: false
    property string versionLabel: ""
    signal changelog(string versionLabel)
    signal support()
    signal privacy()
    signal terms()

    readonly property var entries: [
        { key: "app-changelog-link", label: "Changelog", icon: TablerIconData.history,
          action: () => links.changelog(links.versionLabel) },
        { key: "app-support-link", label: "Support with a donation", icon: -1, action: () => links.support() },
        { key: "app-privacy-link", label: "Privacy", icon: -1, action: () => links.privacy() },
        { key: "app-terms-link", label: "T&C's", icon: -1, action: () => links.terms() },
    ]

    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: links.width
        sourceComponent: links.narrow ? wrapping : oneRow
    }

    Component {
        id: oneRow
        Item {
            implicitWidth: row.implicitWidth
            implicitHeight: row.implicitHeight
            Row {
                id: row
                anchors.horizontalCenter: parent.horizontalCenter
                Repeater {
                    model: links.entries
                    Row {
                        required property var modelData
                        required property int index
                        AboutLinkSeparator {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: index > 0
                        }
                        AboutLink {
                            anchors.verticalCenter: parent.verticalCenter
                            objectName: modelData.key
                            text: modelData.label
                            iconData: modelData.icon
                            onClicked: modelData.action()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: wrapping
        CentredFlow {
            spacing: 4
            Repeater {
                model: links.entries
                AboutLink {
                    required property var modelData
                    objectName: modelData.key
                    text: modelData.label
                    iconData: modelData.icon
                    onClicked: modelData.action()
                }
            }
        }
    }
}
