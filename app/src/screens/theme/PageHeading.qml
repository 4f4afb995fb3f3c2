import QtQuick
import QtQuick.Layouts
import Kestrovane

// A page's heading: the title row (40 high) with an optional companion and
// action, the subtitle row (24 high) with an optional lead, and the gap
// below. Companion, lead and action are components, built only when given.
ColumnLayout {
    id: heading

    property string title
    property string subtitle
    property bool wide: true
    property string subtitleKey: ""
    property Component companion: null
    property Component lead: null
    property Component action: null

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        Layout.maximumHeight: 40
        spacing: 0

        ThemedText {
            id: titleText
            objectName: "qa-page-heading-title"
            Layout.maximumWidth: Math.ceil(implicitWidth) + 1
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            role: heading.wide ? KestrovaneTheme.largeHeadline : KestrovaneTheme.smallHeadline
            text: heading.title
        }
        Loader {
            Layout.leftMargin: 12
            Layout.alignment: Qt.AlignVCenter
            active: heading.companion !== null
            visible: active
            sourceComponent: heading.companion
        }
        Item { Layout.fillWidth: true }
        Loader {
            Layout.leftMargin: heading.wide ? 16 : 8
            Layout.alignment: Qt.AlignVCenter
            active: heading.action !== null
            visible: active
            sourceComponent: heading.action
        }
    }

    Item { Layout.preferredHeight: 5 }

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 24
        Layout.maximumHeight: 24
        spacing: 0

        Loader {
            Layout.rightMargin: 8
            Layout.alignment: Qt.AlignVCenter
            active: heading.lead !== null
            visible: active
            sourceComponent: heading.lead
        }
        ThemedText {
            objectName: heading.subtitleKey
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            role: KestrovaneTheme.largeBody
            text: heading.subtitle
        }
    }

    Item { Layout.preferredHeight: heading.wide ? 28 : 22 }
}
