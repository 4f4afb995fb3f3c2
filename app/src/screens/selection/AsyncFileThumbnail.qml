import QtQuick
import Kestrovane

// A file's preview, loaded once per cache key: the load starts when the
// element is made and again only when the key changes, so notifications that
// change nothing of the entry (progress reports) never load it again. The
// file-type tile shows while it loads, without a preview, and for entries
// that are not files, which never ask the loader.
Item {
    id: thumbnail

    property string name
    property string kind: "file"
    property string cacheKey
    property real side: 48
    // A function giving the load (an awaitable giving the bytes or null).
    property var loader: null
    property string previewKey
    property string fallbackKey
    property string badgeKey

    readonly property string extension: NearbyFunctions.fileExtension(name)
    // The finished load's bytes, or null while it runs or when it gave none.
    property var _bytes: null
    property string _requestedKey
    // Shared with the loads' callbacks, which may outlive this element.
    property var _life: ({ alive: true })

    readonly property bool showsPreview: kind === "file" && _bytes !== null && _bytes !== undefined
                                         && _bytes.byteLength > 0

    function _load() {
        if (_requestedKey === cacheKey) return
        _requestedKey = cacheKey
        _bytes = null
        if (kind !== "file" || typeof loader !== "function") return
        const key = cacheKey
        const life = _life
        // The earlier load, if any, is dropped rather than cancelled.
        loader().then(result => {
            if (!life.alive || thumbnail._requestedKey !== key) return
            thumbnail._bytes = result === undefined ? null : result
        })
    }

    width: side
    height: side
    Accessible.role: kind === "file" ? Accessible.Graphic : Accessible.NoRole
    Accessible.name: kind === "file" ? "Preview for " + name : ""

    onCacheKeyChanged: if (_life.alive && _requestedKey !== "") _load()
    Component.onCompleted: _load()
    Component.onDestruction: _life.alive = false

    Component {
        id: fallbackTile
        FileTypeThumbnail {
            name: thumbnail.name
            kind: thumbnail.kind
            extension: thumbnail.extension
            side: thumbnail.side
            tileKey: thumbnail.fallbackKey
            badgeKey: thumbnail.badgeKey
        }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: thumbnail.showsPreview ? previewImage : fallbackTile
    }

    Component {
        id: previewImage
        PreviewThumbnailImage {
            bytes: thumbnail._bytes
            extension: thumbnail.extension
            side: thumbnail.side
            previewKey: thumbnail.previewKey
            badgeKey: thumbnail.badgeKey
            fallback: fallbackTile
        }
    }
}
