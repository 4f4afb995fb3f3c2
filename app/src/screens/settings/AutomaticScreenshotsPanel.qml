import QtQuick
import QtQuick.Layouts
import Kestrovane

// The devices that may send screenshots automatically: one switch per
// trusted or eligible nearby Android device. Turning one on trusts the
// nearby device (its current key); turning it off forgets it.
Panel {
    id: panel

    required property QtObject controller

    ScreenshotSources {
        id: sources
        controller: panel.controller
    }

    contentItem: Column {
        SettingCopy {
            x: 20
            width: parent.width - 40
            topPadding: 16
            bottomPadding: 16
            label: "Automatic screenshots"
            value: "Save selected Android screenshots to Screenshots"
        }
        Repeater {
            model: sources.rows
            Column {
                id: source
                // A ScreenshotSourceRow.
                required property var record
                width: parent ? parent.width : 0
                Rectangle { width: parent.width; height: 1; color: KestrovaneTheme.lineGrey }
                SwitchSettingRow {
                    width: parent.width
                    title: source.record.title
                    subtitle: source.record.subtitle
                    value: source.record.selected
                    switchKey: "automatic-screenshot-source-" + source.record.id
                    onChange: (on) => {
                        if (!on) panel.controller.removeAutomaticScreenshotSourceAsync(source.record.id)
                        else if (source.record.nearby) panel.controller.setAutomaticScreenshotSourceAsync(source.record.peer)
                    }
                }
            }
        }
        Rectangle {
            visible: sources.rows.count === 0
            width: parent.width
            height: 1
            color: KestrovaneTheme.lineGrey
        }
        ThemedText {
            objectName: "qa-screenshot-sources-empty"
            visible: sources.rows.count === 0
            x: 20
            width: parent.width - 40
            topPadding: 16
            bottomPadding: 16
            role: KestrovaneTheme.mediumBody
            font.pixelSize: 14
            wrapMode: Text.Wrap
            text: "Open Kestrovane on an Android device to make it available."
        }
        Rectangle { width: parent.width; height: 1; color: KestrovaneTheme.lineGrey }
        ThemedText {
            x: 20
            width: parent.width - 40
            topPadding: 14
            bottomPadding: 14
            role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13 }
            wrapMode: Text.Wrap
            text: "Saved to Downloads / " + panel.controller.settings.receiveFolderName + " / Screenshots"
        }
    }
}
