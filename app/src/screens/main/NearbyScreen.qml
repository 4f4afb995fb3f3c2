import QtQuick
import QtQuick.Layouts
import Kestrovane

// The main screen: the five sections in the wide layout (sidebar) or the
// compact one (top bar and bottom bar), the drop overlay, the snack bar for
// the controller's error text, and the two overlays it alone presents. It
// reacts to every change notification of the controller.
Item {
    id: screen

    required property QtObject controller
    // The folder of the application's assets, as a URL.
    property string assetsUrl: ""

    // One of "nearby", "activity", "files", "settings", "about".
    property string section: "nearby"
    property bool approvalOpen: false
    property bool previewOpen: false
    property var lastShownError: null
    property int lastSelectedFileCount: 0

    // A width that is not a number gives the compact layout.
    readonly property bool wide: width >= KestrovaneTheme.wideBreakpoint

    objectName: "nearby-screen"

    function chooseSection(next) {
        section = next
    }

    // The camera as a full page; `done` gets the photo it closes with
    // ({ path }), or nothing.
    function openCamera(done) {
        pages.push(cameraPage, {}, done)
    }

    function present(value) {
        return value !== undefined && value !== null
    }

    // The controller listener: run on each notification, once after the first
    // frame, and again whenever an overlay has closed.
    function handleControllerEvent() {
        const selected = controller.selectedFiles.count
        if (selected > lastSelectedFileCount) section = "nearby"
        lastSelectedFileCount = selected

        // Once the shown text is cleared, the next failure shows even with
        // the same sentence: pressing Open twice on a removed file says so twice.
        const error = controller.errorMessage
        if (!present(error)) lastShownError = null
        else if (error !== lastShownError) {
            lastShownError = error
            afterFrame.schedule(() => {
                snackHost.show(error)
                screen.controller.clearError()
            })
        }

        // The offer on the approval is no longer pending (answered, its time
        // ran out, or its sender went): the approval goes with it. One being
        // accepted closes once the controller has finished.
        const approval = approvalOverlay.page
        if (approval && approval.offer !== null && !approval.accepting
                && (!present(controller.pendingIncoming) || controller.pendingIncoming.key !== approval.offer.key)) {
            approvalOverlay.finish(undefined)
        }

        if (present(controller.pendingIncoming) && !controller.settings.autoAcceptTransfers && !approvalOpen) {
            approvalOpen = true
            afterFrame.schedule(showIncomingApproval)
        }

        if (!approvalOpen && controller.completedIncomingTransfers.count > 0 && !previewOpen) {
            previewOpen = true
            afterFrame.schedule(showReceivedPreview)
        }
    }

    function showIncomingApproval() {
        if (!present(controller.pendingIncoming)) {
            approvalOpen = false
            return
        }
        approvalOverlay.present()
    }

    function showReceivedPreview() {
        if (controller.completedIncomingTransfers.count === 0) {
            previewOpen = false
            return
        }
        previewOverlay.present()
    }

    function applyPreviewOutcome(outcome) {
        previewOpen = false
        if (present(outcome)) {
            controller.dismissCompletedIncomingTransfers(outcome.transferIds)
            if (outcome.result === "files") section = "files"
        }
        handleControllerEvent()
    }

    Component.onCompleted: {
        lastSelectedFileCount = controller.selectedFiles.count
        afterFrame.schedule(handleControllerEvent)
    }

    Connections {
        target: screen.controller
        function onChanged() { screen.handleControllerEvent() }
    }

    AfterFrame { id: afterFrame }

    Rectangle {
        anchors.fill: parent
        color: KestrovaneTheme.canvas
    }

    // Wide: sidebar and section in a row.
    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: screen.wide

        DesktopSidebar {
            Layout.fillHeight: true
            Layout.preferredWidth: 224
            visible: screen.wide
            section: screen.section
            onChosen: (next) => screen.chooseSection(next)
        }
        Item {
            id: wideSlot
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    // Compact: top bar, section, bottom bar.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !screen.wide

        MobileAppBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 58
            onSettingsRequested: screen.chooseSection("settings")
        }
        Item {
            id: compactSlot
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        MobileNavigation {
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            visible: !screen.wide
            section: screen.section
            onChosen: (next) => screen.chooseSection(next)
        }
    }

    // The current section, moved between the layouts without being rebuilt.
    Loader {
        id: content
        objectName: "qa-section-" + screen.section
        parent: screen.wide ? wideSlot : compactSlot
        anchors.fill: parent
        sourceComponent: {
            switch (screen.section) {
            case "activity": return activityContent
            case "files": return filesContent
            case "settings": return settingsContent
            case "about": return aboutContent
            default: return nearbyContent
            }
        }
    }

    Component {
        id: nearbyContent
        NearbyContent {
            controller: screen.controller
            wide: screen.wide
            completedCards: screen.controller.completedOutgoingTransfers
            onDismissCard: (id) => screen.controller.dismissCompletedOutgoingTransfer(id)
        }
    }
    Component {
        id: activityContent
        HistoryContent {
            controller: screen.controller
            wide: screen.wide
            emptyText: "Your sent and received transfers will appear here."
        }
    }
    Component {
        id: filesContent
        ReceivedFilesContent { controller: screen.controller; wide: screen.wide }
    }
    Component {
        id: settingsContent
        SettingsContent {
            controller: screen.controller
            wide: screen.wide
            onSnack: (text) => snackHost.show(text)
        }
    }
    Component {
        id: aboutContent
        AboutContent {
            controller: screen.controller
            wide: screen.wide
            assetsUrl: screen.assetsUrl
            onOpenChangelog: (label) => pages.push(changelogPage, { versionLabel: label })
        }
    }
    Component {
        id: changelogPage
        ChangelogScreen {}
    }
    Component {
        id: cameraPage
        CameraCaptureScreen {}
    }

    MacDropzoneOverlay {
        anchors.fill: parent
        z: 10
        visible: screen.controller.isDragActive
    }

    // Pages pushed over the screen (the changelog, the camera).
    PageHost {
        id: pages
        anchors.fill: parent
        z: 15
    }

    // Above the overlays too: a failure while one is open shows over it,
    // clear of its action bar.
    SnackHost {
        id: snackHost
        clearance: Math.max(screen.wide ? 0 : 72, previewOverlay.bottomBarHeight, approvalOverlay.bottomBarHeight)
    }

    ModalOverlay {
        id: previewOverlay
        objectName: "qa-preview-overlay"
        z: 1
        content: Component {
            ReceivedTransferPreviewScreen { controller: screen.controller; wide: screen.wide }
        }
        onDismissed: (outcome) => screen.applyPreviewOutcome(outcome)
    }

    // Above the preview: an offer does not wait for an open preview.
    ModalOverlay {
        id: approvalOverlay
        objectName: "qa-approval-overlay"
        z: 2
        content: Component {
            IncomingTransferApprovalScreen { controller: screen.controller; wide: screen.wide }
        }
        onDismissed: {
            screen.approvalOpen = false
            screen.handleControllerEvent()
        }
    }
}
