import QtQuick
import QtQuick.Layouts
import Kestrovane

// The About block: the logo, the product word, the installed version and
// the links, centred.
ColumnLayout {
    id: footer

    property string versionLabel: ""
    property string assetsUrl: ""
    signal changelog(string versionLabel)
    signal support()
    signal privacy()
    signal terms()

    objectName: "app-info-footer"
    spacing: 0

    Image {
        objectName: "qa-about-logo"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 64
        Layout.preferredHeight: 64
        source: footer.assetsUrl !== "" ? footer.assetsUrl + "/images/kestrovane_logo.png" : ""
        sourceSize: Qt.size(128, 128)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        Accessible.role: Accessible.Graphic
        Accessible.name: "Kestrovane logo"
    }
    ThemedText {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 14
        role: TextRole { color: KestrovaneTheme.ink; size: 26; weight: 700; letterSpacing: -0.4 }
        text: "Kestrovane"
    }
    ThemedText {
        objectName: "app-version-footer"
        visible: footer.versionLabel !== ""
        Layout.fillWidth: true
        Layout.topMargin: 6
        horizontalAlignment: Text.AlignHCenter
        role: TextRole { color: KestrovaneTheme.secondaryGrey; size: 13 }
        text: footer.versionLabel
    }
    AboutLinks {
        Layout.fillWidth: true
        Layout.topMargin: 16
        narrow: width < 440
        versionLabel: footer.versionLabel
        onChangelog: (label) => footer.changelog(label)
        onSupport: footer.support()
        onPrivacy: footer.privacy()
        onTerms: footer.terms()
    }
}
