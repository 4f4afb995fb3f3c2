import QtQuick
import QtQuick.Layouts
import Kestrovane

// The Settings section: the device's name and receive folder (each changed
// in a dialog), the three switches, the automatic screenshot sources, the
// browser receiver, and the installed version. Every value is the
// controller's; every change goes through it.
ScrollPage {
    id: settings

    required property QtObject controller
    // A confirmation for the snack bar ("Address copied").
    signal snack(string text)

    readonly property var current: controller.settings

    // Opens the dialog; a saved value reaches the controller only while the
    // section is still on screen (the dialog goes with it).
    function editText(properties, apply) {
        const dialog = textDialog.createObject(settings, properties)
        dialog.saved.connect(value => apply(value))
        dialog.open()
    }

    function editDeviceName() {
        editText({
            title: "Device name",
            description: "This name appears to other Kestrovane devices.",
            fieldLabel: "Name",
            initialValue: current.deviceName,
            maximumLength: 60,
            validator: (text) => SettingsRules.validateDeviceName(text),
            normaliser: (text) => SettingsRules.normaliseDeviceName(text),
        }, (value) => controller.updateDeviceNameAsync(value))
    }

    function editReceiveFolder() {
        editText({
            title: "Receive folder",
            description: "Received files are saved inside Downloads.",
            fieldLabel: "Folder name",
            initialValue: current.receiveFolderName,
            maximumLength: 48,
            validator: (text) => SettingsRules.validateFolderName(text),
            normaliser: (text) => SettingsRules.normaliseFolderName(text),
            prefix: "Downloads / ",
        }, (value) => controller.updateReceiveFolderNameAsync(value))
    }

    PageHeading {
        Layout.fillWidth: true
        wide: settings.wide
        title: "Settings"
        subtitle: "This device on your network"
    }

    Panel {
        objectName: "qa-device-settings"
        Layout.fillWidth: true
        contentItem: Column {
            EditableSettingRow {
                objectName: "qa-device-name-setting"
                width: parent.width
                title: "Device name"
                value: settings.current.deviceName !== "" ? settings.current.deviceName : "Loading…"
                onEdit: settings.editDeviceName()
            }
            Rectangle { width: parent.width; height: 1; color: KestrovaneTheme.lineGrey }
            EditableSettingRow {
                objectName: "qa-receive-folder-setting"
                width: parent.width
                title: "Save received files to"
                value: "Downloads / " + settings.current.receiveFolderName
                onEdit: settings.editReceiveFolder()
            }
            Rectangle { width: parent.width; height: 1; color: KestrovaneTheme.lineGrey }
            SwitchSettingRow {
                objectName: "qa-visibility-row"
                width: parent.width
                title: "Visibility"
                subtitle: settings.current.visible ? "Visible to nearby devices" : "Hidden from nearby devices"
                value: settings.current.visible
                switchKey: "visibility-setting"
                onChange: (value) => settings.controller.setVisibleAsync(value)
            }
            Rectangle { width: parent.width; height: 1; color: KestrovaneTheme.lineGrey }
            SwitchSettingRow {
                objectName: "qa-auto-accept-row"
                width: parent.width
                title: "Auto-accept transfers"
                subtitle: "Accept incoming transfers without asking"
                value: settings.current.autoAcceptTransfers
                switchKey: "auto-accept-setting"
                onChange: (value) => settings.controller.setAutoAcceptTransfersAsync(value)
            }
            Rectangle { width: parent.width; height: 1; color: KestrovaneTheme.lineGrey }
            SwitchSettingRow {
                objectName: "qa-launch-at-startup-row"
                width: parent.width
                title: "Launch at startup"
                subtitle: "Keep Kestrovane available in the system tray"
                value: settings.current.launchAtStartup
                switchKey: "launch-at-startup-setting"
                onChange: (value) => settings.controller.setLaunchAtStartupAsync(value)
            }
        }
    }

    AutomaticScreenshotsPanel {
        Layout.fillWidth: true
        Layout.topMargin: 18
        controller: settings.controller
    }

    WebReceiverPanel {
        Layout.fillWidth: true
        Layout.topMargin: 18
        controller: settings.controller
        onCopied: (text) => settings.snack(text)
    }

    ThemedText {
        objectName: "app-version-footer"
        visible: text !== ""
        Layout.fillWidth: true
        Layout.topMargin: settings.wide ? 28 : 24
        horizontalAlignment: Text.AlignHCenter
        role: TextRole { color: KestrovaneTheme.mutedGrey; size: 11.5; weight: 500 }
        text: settings.controller.appVersionLabel
    }

    Component {
        id: textDialog
        TextSettingDialog {}
    }
}
