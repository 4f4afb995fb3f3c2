import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// The changelog page: an app bar with the way back, then the built-in
// release notes, newest first, the installed release marked "Current".
Rectangle {
    id: page

    // "" when the version is unknown.
    property string versionLabel: ""
    signal closeRequested()

    readonly property bool mac: KestrovaneTheme.platform === "osx" || KestrovaneTheme.platform === "macos"

    objectName: "changelog-screen"
    color: KestrovaneTheme.canvas

    Rectangle {
        id: appBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 58
        color: KestrovaneTheme.white
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: KestrovaneTheme.lineGrey
        }
        ChangelogBackButton {
            visible: !page.mac
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.closeRequested()
        }
        ThemedText {
            x: page.mac ? (parent.width - width) / 2 : 64
            anchors.verticalCenter: parent.verticalCenter
            role: TextRole { color: KestrovaneTheme.ink; size: 20; weight: 700 }
            text: "Changelog"
        }
    }

    Flickable {
        id: body
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 56
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        RowLayout {
            id: content
            readonly property real maximumWidth: page.mac ? 780 : 720
            x: (body.width - width) / 2
            y: 28
            width: Math.min(maximumWidth, body.width - 36)
            spacing: 8

            ChangelogBackButton {
                visible: page.mac
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: -9
                onClicked: page.closeRequested()
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                ThemedText {
                    Layout.fillWidth: true
                    role: TextRole { color: KestrovaneTheme.ink; size: 25; weight: 700; letterSpacing: -0.4 }
                    wrapMode: Text.Wrap
                    text: "What’s new in Kestrovane"
                }
                ThemedText {
                    objectName: "qa-changelog-subtitle"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.bottomMargin: 22
                    role: KestrovaneTheme.largeBody
                    wrapMode: Text.Wrap
                    text: page.versionLabel !== "" ? page.versionLabel + " is installed on this device."
                                                   : "Release notes for Kestrovane"
                }
                Repeater {
                    model: KestrovaneReleases.releases
                    ReleaseNotes {
                        required property var modelData
                        required property int index
                        objectName: "qa-release-" + index
                        Layout.fillWidth: true
                        Layout.topMargin: index > 0 ? 16 : 0
                        release: modelData
                        current: page.versionLabel !== "" && modelData.versionLabel === page.versionLabel
                    }
                }
            }
        }
    }
}
