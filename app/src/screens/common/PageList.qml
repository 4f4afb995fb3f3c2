import QtQuick
import QtQuick.Layouts

// A list on a ScrollPage that makes rows only for the stretch the page
// shows, and a little around it: thousands of rows cost what a screenful
// does. It is as tall as all its rows and scrolls with the page like anything
// else on it; the rows it has made lie where they would in a plain column,
// as wide as the list.
//
// Where each row lies is the list's own reckoning: a row it has made counts
// as tall as it was, one it has not made yet as tall as those it has made
// were on average. A row made at last moves only the rows below it, by what
// it differs from that (and the page follows when those are the rows in
// view), so the list's length and the place of a row far down it stay all
// but put as the page moves, however the rows differ.
Item {
    id: list

    // The page that scrolls the list.
    required property ScrollPage page
    property alias model: view.model
    property alias delegate: view.delegate
    property alias spacing: view.spacing
    readonly property alias count: view.count
    // Rows that leave the shown stretch serve those that enter it, for rows
    // that are dear to make and cheap to fill again.
    property alias reuseItems: view.reuseItems

    // Where the list's top lies in the page's content. Read again whenever the
    // list or something between it and the page moves.
    property real topInPage: 0
    // Where the page's top edge lies in the list's own coordinates (0 while
    // the list begins lower down, its end once it ends higher up), on whole
    // pixels as the view scrolls. Set as the rows are placed, not bound:
    // placing them may move the page.
    property real shownTop: 0

    function _findShown() {
        shownTop = Math.max(0, Math.min(Math.max(height, _length), Math.floor(page.contentY - topInPage)))
    }

    function _findTop() { topInPage = list.mapToItem(page.contentItem, 0, 0).y }
    property var _ancestors: []
    property bool _complete: false

    // The reckoning: each row's height as made (-1 for a row not made yet)
    // and the height counted for a row not made: the rows made so far on
    // average. That changes only while no row above those in view is still
    // to be made (or just after every row was counted afresh), so no row in
    // view moves for it. The rows' tops are sums: Fenwick trees of each
    // row's height as made (0 when not made) and the spacing after it, and
    // of the rows not made.
    property var _heights: null
    property var _sums: null
    property var _unmadeRows: null
    property real _unmade: 0
    property real _madeSum: 0
    property int _madeCount: 0
    property int _firstUnmade: 0
    // Passes of measuring left before the count of a row not made is kept
    // again: rows counted afresh settle over a frame or two.
    property int _unsettled: 0
    property real _length: 0
    // What has changed since the rows were last placed: 1 the number of
    // rows, 2 the rows themselves or their width (every height is counted
    // afresh).
    property int _changed: 0

    // The row the page showed at its top when the rows were last placed: its
    // index, the item that shows it and its top in the list.
    property int _anchor: -1
    property Item _anchorItem: null
    property real _anchorTop: 0

    // A row's top in the list less its place in the view, alike for every
    // row the view holds; not known (NaN) until the view is placed at a row.
    property real _offset: NaN
    property bool _placing: false
    property bool _again: false
    // The rows held when last measured, each measured again when its
    // height changes.
    property var _watched: new Set()

    function _add(tree, index, value) {
        for (let k = index + 1; k < tree.length; k += k & -k) tree[k] += value
    }

    function _prefix(tree, index) {
        let sum = 0
        for (let k = index; k > 0; k -= k & -k) sum += tree[k]
        return sum
    }

    // The top of row `index` (the sum of the rows above it).
    function _top(index) { return _prefix(_sums, index) + _prefix(_unmadeRows, index) * _unmade }

    // The row whose stretch holds `y`: the last row that begins at or above.
    function _rowAt(y) {
        const rows = _sums.length - 1
        let step = 1
        while (step * 2 <= rows) step *= 2
        let index = 0
        let rest = y
        for (; step > 0; step = step >> 1) {
            const next = index + step
            if (next <= rows && _sums[next] + _unmadeRows[next] * _unmade <= rest) {
                index = next
                rest -= _sums[next] + _unmadeRows[next] * _unmade
            }
        }
        return Math.max(0, Math.min(index, rows - 1))
    }

    // The rows the view has made: [first, last], around `from` when it holds
    // that row, else around any it holds; null when it holds none.
    function _held(from) {
        if (from < 0 || from >= view.count || !view.itemAtIndex(from)) {
            from = -1
            const items = view.contentItem.children
            for (let i = 0; i < items.length; ++i) {
                const item = items[i]
                const index = view.indexAt(item.x + item.width / 2, item.y + item.height / 2)
                if (index >= 0 && view.itemAtIndex(index) === item) {
                    from = index
                    break
                }
            }
        }
        if (from < 0) return null
        let first = from
        let last = from
        while (first > 0 && view.itemAtIndex(first - 1)) --first
        while (last < view.count - 1 && view.itemAtIndex(last + 1)) ++last
        return [first, last]
    }

    // Counts the held rows as tall as they are. Gives how far the rows in
    // view moved: by what rows that begin above `top` differ from their count
    // (a row the page's top edge cuts grows or shrinks upwards).
    function _measure(held, top) {
        let above = 0
        let changed = false
        const watched = new Set()
        for (let index = held[0]; index <= held[1]; ++index) {
            const item = view.itemAtIndex(index)
            watched.add(item)
            // A row that grows or shrinks once made is measured again.
            if (!_watched.has(item)) item.heightChanged.connect(list._placeLater)
            const height = item.height
            const was = _heights[index]
            if (was === height) continue
            changed = true
            const counted = was >= 0 ? was : _unmade
            if (_top(index) < top + above) above += height - counted
            if (was >= 0) {
                _add(_sums, index, height - was)
                _madeSum += height - was
            } else {
                _add(_sums, index, height)
                _add(_unmadeRows, index, -1)
                _madeSum += height
                _madeCount += 1
            }
            _heights[index] = height
        }
        // No longer held: let go of, unless gone already.
        for (const item of _watched) {
            if (watched.has(item)) continue
            try {
                item.heightChanged.disconnect(list._placeLater)
            } catch (gone) {
            }
        }
        _watched = watched
        while (_firstUnmade < _heights.length && _heights[_firstUnmade] >= 0) ++_firstUnmade
        // On whole pixels, like the rows themselves.
        const typical = Math.round(_madeSum / _madeCount)
        if (_madeCount > 0 && typical !== _unmade && (_unsettled > 0 || _firstUnmade > held[1])) {
            // The rows not made above the top move the rows in view.
            above += _prefix(_unmadeRows, _rowAt(top + above)) * (typical - _unmade)
            _unmade = typical
        }
        if (!changed && _unsettled > 0) --_unsettled
        return above
    }

    // Counts every row afresh (the rows or their width changed), keeping the
    // row at the page's top where it shows.
    function _recount() {
        const rows = view.count
        view.forceLayout()
        let keep = -1
        const held = _held(_anchor)
        if (held && _anchorItem) {
            for (let index = held[0]; index <= held[1] && keep < 0; ++index) {
                if (view.itemAtIndex(index) === _anchorItem) keep = index
            }
        }
        // Only more or fewer rows, the row at the top where it was: the rows'
        // heights are kept but for the last (a last row may end the panel
        // that holds the rows).
        const kept = _changed === 1 && keep >= 0 && keep === _anchor && _heights !== null
        if (keep < 0) keep = Math.max(0, Math.min(_anchor, rows - 1))
        const heights = new Float64Array(rows).fill(-1)
        if (kept) heights.set(_heights.subarray(0, Math.max(0, Math.min(rows, _heights.length) - 1)))
        const sums = new Float64Array(rows + 1)
        const unmadeRows = new Float64Array(rows + 1)
        _madeSum = 0
        _madeCount = 0
        for (let index = 1; index <= rows; ++index) {
            const height = heights[index - 1]
            sums[index] += Math.max(0, height) + view.spacing
            if (height < 0) unmadeRows[index] += 1
            else {
                _madeSum += height
                _madeCount += 1
            }
            const parent = index + (index & -index)
            if (parent <= rows) {
                sums[parent] += sums[index]
                unmadeRows[parent] += unmadeRows[index]
            }
        }
        _heights = heights
        _sums = sums
        _unmadeRows = unmadeRows
        _firstUnmade = 0
        if (!kept) _unsettled = 3
        _changed = 0
        _offset = NaN
        // The row that was at the top stays where it showed.
        if (_anchor >= 0 && shownTop > 0) page.keepInView(_top(keep) - _anchorTop)
        _anchor = keep
    }

    // Puts the rows the page shows in their places, making them as needed.
    function _place() {
        if (!_complete) return
        if (_placing) {
            // Moved while placing them (the page followed its rows, the list
            // grew): placed once more when this is done.
            _again = true
            return
        }
        _placing = true
        try {
            _placeRows()
        } finally {
            _placing = false
        }
        if (_again) {
            _again = false
            _placeLater()
        }
    }

    function _placeRows() {
        _findShown()
        if (view.count === 0) {
            _length = 0
            _anchor = -1
            _anchorItem = null
            _heights = null
            _changed = 0
            return
        }
        if (_changed !== 0 || _heights === null || _heights.length !== view.count) _recount()
        for (let round = 0; round < 8; ++round) {
            _findShown()
            const top = shownTop
            if (isNaN(_offset)) {
                // Not placed yet: the row at the top made where the view
                // stands (before any row is made, the row that was there).
                const index = _madeCount > 0 ? _rowAt(top) : Math.max(0, _anchor)
                if (!view.itemAtIndex(index)) view.positionViewAtIndex(index, ListView.Beginning)
                const item = view.itemAtIndex(index)
                if (!item) break
                _offset = _top(index) - item.y
            }
            // Far from the rows it holds, the view starts afresh where it
            // reckons the row at the top to be, giving the rows it had to
            // those it makes; placed again by what it made, it soon stands
            // where the list reckons.
            view.contentY = top - _offset
            const held = _held(_rowAt(top))
            if (!held) break
            const above = _measure(held, top)
            const offset = _top(held[0]) - view.itemAtIndex(held[0]).y
            const moved = Math.abs(offset - _offset) > 0.5
            _offset = offset
            if (above !== 0 && top > 0) page.keepInView(above)
            _findShown()
            view.contentY = shownTop - _offset
            if (above === 0 && !moved) break
            // Still not where the list reckons: straight to the row.
            if (round === 5) _offset = NaN
        }
        _length = _top(view.count) - view.spacing
        _anchor = _rowAt(shownTop)
        _anchorItem = view.itemAtIndex(_anchor)
        _anchorTop = _top(_anchor)
    }

    function _placeLater() { Qt.callLater(list._place) }

    // The page moved: the rows are placed again if it moved over the list.
    function _placeIfMoved() {
        const top = shownTop
        _findShown()
        if (shownTop !== top || _changed !== 0) _place()
    }

    implicitHeight: _length
    // Said to the layout that holds the list as well: a layout that another
    // change has already marked for arranging passes over a change of an
    // item's implicit height, not over one of its preferred height.
    Layout.preferredHeight: implicitHeight
    onYChanged: _findTop()
    onTopInPageChanged: _place()
    // Laid out anew by its layout: placed after that (a list that grew as
    // it was placed would have the layout arrange it again).
    onHeightChanged: _placeLater()
    onWidthChanged: {
        _changed = 2
        _placeLater()
    }
    Component.onCompleted: {
        const found = []
        for (let item = list.parent; item && item !== page.contentItem; item = item.parent) found.push(item)
        _ancestors = found
        _findTop()
        _complete = true
        _changed = 2
        _place()
    }

    Connections {
        target: list.page
        function onContentYChanged() { list._placeIfMoved() }
        function onHeightChanged() { list._place() }
    }

    Instantiator {
        model: list._ancestors
        delegate: Connections {
            target: modelData
            function onYChanged() { list._findTop() }
        }
    }

    // As tall as the page, from where the page's top lies in the list (or
    // the list's top), and scrolled there: it makes and draws the rows in
    // that stretch and a little around it (its cache); the page's clip hides
    // what lies outside. It keeps no bounds of its own: it stands wherever
    // the list puts it (an empty stretch before and after its rows, as long
    // as any page).
    ListView {
        id: view
        width: list.width
        y: list.shownTop
        height: list.page.height
        interactive: false
        currentIndex: -1
        highlightFollowsCurrentItem: false
        keyNavigationEnabled: false
        header: Item { height: 4000 }
        footer: Item { height: 4000 }

        // More or fewer rows: counted and placed at once, so that the page
        // lays out what follows the list where it now ends before it next
        // draws.
        onCountChanged: {
            list._changed = Math.max(list._changed, 1)
            list._place()
        }
        onModelChanged: {
            list._changed = 2
            list._place()
        }
        // Rows made or grown: counted as they are.
        onContentHeightChanged: list._placeLater()
        onOriginYChanged: list._placeLater()
    }
}
