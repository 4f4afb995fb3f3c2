import QtQuick
import QtQuick.Layouts
import Kestrovane
import "nearby_screen.js" as Nearby

// The Nearby section: the header, the devices panel, the send selection, the
// running transfers and the sent-successfully cards. Everything but the
// refresh button's spin is read from the controller; the lists follow its
// models, so a progress report changes one card in place. The selected
// entries are a list of the page, between the top and the end of the send
// panel, so only those in view exist.
ScrollPage {
    id: nearby

    required property QtObject controller
    // The sent-successfully cards (a list model), newest first.
    property var completedCards: null
    signal dismissCard(string id)

    readonly property int peerCount: controller.peers.count
    readonly property int transferCount: controller.activeTransfers.count
    readonly property int cardCount: completedCards ? completedCards.count : 0
    readonly property int selectedCount: controller.selectedFiles.count

    // While transfers run or cards show and no device is in sight, the
    // panel gives way to them.
    readonly property bool showsDevices: (transferCount === 0 && cardCount === 0) || peerCount > 0
    readonly property bool showsAttaching: controller.attachingItems && selectedCount === 0
    readonly property bool showsSelection: selectedCount > 0
    readonly property bool showsTransfers: transferCount > 0
    readonly property bool showsCards: cardCount > 0
    // Anything below the header that a following block needs a gap from.
    readonly property bool blocksAboveTransfers: peerCount > 0 || showsAttaching || showsSelection

    // A tap chooses the device; with nothing to send it also asks what to
    // send; with entries selected a tap on a recipient takes it away again.
    function handleDeviceTap(peer, wasSelected) {
        const nothingToSend = controller.selectedFiles.count === 0
        if (!wasSelected) {
            controller.togglePeerSelection(peer)
        } else if (!nothingToSend) {
            controller.togglePeerSelection(peer)
            return
        }
        if (!nothingToSend) return
        controller.dismissAllCompletedOutgoingTransfers()
        sendSourceDialog.openFor(peer.name)
    }

    function chooseSource(source) {
        if (source === "files") controller.chooseFilesAsync()
        else if (source === "folder") controller.chooseFolderAsync()
        else if (source === "clipboard") controller.chooseClipboardAsync()
        else if (source === "camera") Nearby.capturePhoto(nearby, controller)
    }

    objectName: "qa-nearby-content"

    SelectionSummary {
        id: selection
        controller: nearby.controller
    }

    NearbyPageHeader {
        Layout.fillWidth: true
        controller: nearby.controller
        wide: nearby.wide
    }
    Item { Layout.preferredHeight: nearby.wide ? 30 : 22 }

    NearbyDevicesPanel {
        Layout.fillWidth: true
        visible: nearby.showsDevices
        controller: nearby.controller
        page: nearby
        wide: nearby.wide
        onDeviceTapped: (peer, selected) => nearby.handleDeviceTap(peer, selected)
    }

    Item { Layout.preferredHeight: 16; visible: nearby.showsAttaching }
    Loader {
        Layout.fillWidth: true
        active: nearby.showsAttaching
        visible: active
        sourceComponent: AttachingItemsPanel {}
    }

    Item { Layout.preferredHeight: 16; visible: nearby.showsSelection }
    Loader {
        Layout.fillWidth: true
        active: nearby.showsSelection
        visible: active
        sourceComponent: SelectedFilesPanel { controller: nearby.controller; summary: selection }
    }

    PageList {
        objectName: "qa-selected-entries"
        Layout.fillWidth: true
        visible: nearby.showsSelection
        page: nearby
        model: nearby.controller.selectedFiles
        delegate: SelectedEntryRow {
            id: entryRow
            required property var record
            required property int index
            width: ListView.view.width
            controller: nearby.controller
            entry: record
            first: index === 0
            last: index === nearby.selectedCount - 1
            preparing: { selection.revision; return nearby.controller.isPreparingSelectedFile(entryRow.record) }
            onRemoveRequested: nearby.controller.removeSelectedFile(entryRow.record)
        }
    }

    Loader {
        Layout.fillWidth: true
        active: nearby.showsSelection
        visible: active
        sourceComponent: SelectedFilesActions { controller: nearby.controller; summary: selection }
    }

    Item { Layout.preferredHeight: 20; visible: nearby.showsTransfers && nearby.blocksAboveTransfers }
    Column {
        Layout.fillWidth: true
        visible: nearby.showsTransfers
        spacing: 12
        Repeater {
            model: nearby.controller.activeTransfers
            ActiveTransferPanel {
                required property string key
                objectName: "active-transfer-" + key
                width: parent.width
                cancelAction: () => nearby.controller.cancelTransferAsync(key)
                // A received transfer cannot be paused from here.
                pauseAction: record.direction === "sent" ? () => nearby.controller.pauseTransferAsync(key) : null
            }
        }
    }

    Item {
        Layout.preferredHeight: 20
        visible: nearby.showsCards && (nearby.blocksAboveTransfers || nearby.showsTransfers)
    }
    OutgoingTransferSuccessStack {
        objectName: "outgoing-transfer-success"
        Layout.fillWidth: true
        visible: nearby.showsCards
        records: nearby.completedCards
        onDismiss: (id) => nearby.dismissCard(id)
    }

    Item { Layout.preferredHeight: 20; visible: !nearby.wide }
    PrivacyFooter {
        Layout.fillWidth: true
        visible: !nearby.wide
    }

    SendSourceDialog {
        id: sendSourceDialog
        onChosen: (source) => nearby.chooseSource(source)
    }
}
