import QtQuick
import QtQuick.Controls.Basic
import Kestrovane

// The About section: the product's block, centred in the visible area (at
// least as high as it, less the margins), scrolling when it does not fit.
Flickable {
    id: about

    required property QtObject controller
    property bool wide: true
    property string assetsUrl: ""
    // Asks the main screen to push the changelog page.
    signal openChangelog(string versionLabel)

    readonly property real sideMargin: wide ? 44 : 18
    readonly property real topMargin: wide ? 28 : 22
    readonly property real bottomMargin: wide ? 28 : 22
    readonly property real blockWidth: Math.max(0, Math.min(800, width - 2 * sideMargin))
    readonly property real blockHeight: Math.max(block.implicitHeight, height - topMargin - bottomMargin)

    objectName: "about-content"
    clip: true
    contentWidth: width
    contentHeight: blockHeight + topMargin + bottomMargin
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    AppInformationFooter {
        id: block
        x: (about.width - width) / 2
        y: about.topMargin + (about.blockHeight - implicitHeight) / 2
        width: about.blockWidth
        versionLabel: about.controller.appVersionLabel
        assetsUrl: about.assetsUrl
        onChangelog: (label) => about.openChangelog(label)
        onSupport: about.controller.openSupportPageAsync()
        onPrivacy: about.controller.openPrivacyPageAsync()
        onTerms: about.controller.openTermsPageAsync()
    }
}
