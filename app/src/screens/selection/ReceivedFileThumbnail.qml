import QtQuick
import Kestrovane

// A received item's thumbnail at the given side: its preview from the
// receive folder, as small as a selected entry's (a row of the received
// preview's list holds its bytes as long as the list lasts), or its
// file-type tile.
AsyncFileThumbnail {
    id: thumbnail

    required property QtObject controller
    required property var file

    name: file.name
    kind: file.kind
    cacheKey: file.location + ":" + file.size + ":" + file.kind
    loader: () => thumbnail.controller.receivedFileThumbnailAsync(thumbnail.file)
    previewKey: "received-file-preview-" + file.location
    fallbackKey: "received-file-fallback-" + file.location
    badgeKey: "received-file-extension-" + file.location + "-" + extension
}
