import QtQuick
import Kestrovane

// A page's heading: the title row (40 high) with an optional companion and
// action, the subtitle row (24 high) with an optional lead, and the gap
// below. Companion, lead and action are components, built only when given.
// Everything is placed by bindings rather than layouts: when the layout
// flag, the fonts and the parts all change at once (the window crossing the
// breakpoint), a layout kept sizes from before.
Item {
    id: heading

    property string title
    property string subtitle
    property bool wide: true
    property string subtitleKey: ""
    property Component companion: null
    property Component lead: null
    property Component action: null

    implicitWidth: titleText.implicitWidth
    implicitHeight: 40 + 5 + 24 + (wide ? 28 : 22)

    Item {
        id: titleRow
        width: heading.width
        height: 40

        readonly property real actionSpace: actionLoader.item ? actionLoader.item.width + (heading.wide ? 16 : 8) : 0
        readonly property real companionSpace: companionLoader.item ? companionLoader.item.width + 12 : 0

        ThemedText {
            id: titleText
            objectName: "qa-page-heading-title"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(Math.ceil(implicitWidth) + 1,
                                        titleRow.width - titleRow.actionSpace - titleRow.companionSpace))
            role: heading.wide ? KestrovaneTheme.largeHeadline : KestrovaneTheme.smallHeadline
            text: heading.title
        }
        Loader {
            id: companionLoader
            x: titleText.width + 12
            anchors.verticalCenter: parent.verticalCenter
            active: heading.companion !== null
            visible: active
            sourceComponent: heading.companion
        }
        Loader {
            id: actionLoader
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            active: heading.action !== null
            visible: active
            sourceComponent: heading.action
        }
    }

    Item {
        id: subtitleRow
        y: 45
        width: heading.width
        height: 24

        Loader {
            id: leadLoader
            anchors.verticalCenter: parent.verticalCenter
            active: heading.lead !== null
            visible: active
            sourceComponent: heading.lead
        }
        ThemedText {
            objectName: heading.subtitleKey
            x: leadLoader.item ? leadLoader.item.width + 8 : 0
            width: Math.max(0, subtitleRow.width - x)
            anchors.verticalCenter: parent.verticalCenter
            role: KestrovaneTheme.largeBody
            text: heading.subtitle
        }
    }
}
