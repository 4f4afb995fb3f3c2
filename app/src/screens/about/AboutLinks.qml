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

    // Lines as wide as the group, each centred. The links are measured by
    // hidden copies, so the lines follow their widths.
    Component {
        id: wrapping
        Item {
            id: group
            readonly property real spacing: 4
            readonly property var lines: {
                const result = []
                let line = []
                let used = 0
                for (let i = 0; i < measures.count; ++i) {
                    const item = measures.itemAt(i)
                    const w = item ? item.implicitWidth : 0
                    if (line.length > 0 && used + spacing + w > width) {
                        result.push(line)
                        line = []
                        used = 0
                    }
                    used = line.length === 0 ? w : used + spacing + w
                    line.push(i)
                }
                if (line.length > 0) result.push(line)
                return result
            }
            implicitWidth: width
            implicitHeight: column.implicitHeight

            Row {
                visible: false
                Repeater {
                    id: measures
                    model: links.entries
                    AboutLink {
                        required property var modelData
                        text: modelData.label
                        iconData: modelData.icon
                    }
                }
            }
            Column {
                id: column
                width: parent.width
                Repeater {
                    model: group.lines
                    Row {
                        required property var modelData
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: group.spacing
                        Repeater {
                            model: parent.modelData
                            AboutLink {
                                required property int modelData
                                readonly property var entry: links.entries[modelData]
                                objectName: entry.key
                                text: entry.label
                                iconData: entry.icon
                                onClicked: entry.action()
                            }
                        }
                    }
                }
            }
        }
    }
}
