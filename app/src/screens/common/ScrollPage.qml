import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrovane

// A page that scrolls vertically as a whole: its content is a column at most
// `maximumColumnWidth` wide, centred at the top inside the margins (a
// section's by default). A long list on it is a PageList, which makes rows
// only for the stretch the page shows.
//
// Every page moves alike, however long: a wheel notch goes a fixed distance
// however quickly the notches come, Page Up and Page Down a page, Home and
// End to the top and the end, and the scroll bar is wide enough to take hold
// of. The keys are the window's while the page shows and no dialog or
// overlay stands above it, whatever has the keyboard, unless that takes them
// itself (a text field its Home and End).
Flickable {
    id: page

    property bool wide: true
    property real maximumColumnWidth: 800
    property real pageLeftMargin: wide ? 44 : 18
    property real pageTopMargin: wide ? 38 : 22
    property real pageRightMargin: wide ? 44 : 18
    property real pageBottomMargin: wide ? 28 : 22
    default property alias content: column.data

    readonly property real columnWidth: Math.max(0, Math.min(maximumColumnWidth,
                                                             width - pageLeftMargin - pageRightMargin))

    // A notch of an ordinary wheel: the desktop's lines per notch, each about
    // a line of body text and its spacing.
    readonly property real notchDistance: Qt.styleHints.wheelScrollLines * 32

    // The page's ends, read afresh: a handler of a change of its height may
    // run before a binding on it has followed.
    function topY() { return originY }
    function endY() { return originY + Math.max(0, contentHeight - height) }

    // Set once the page is moved to its end (by End, the wheel, a page key or
    // the scroll bar): the page stays at its end while the rows made there
    // change its height (a list's length is an estimate until its last rows
    // are made), until it is moved some other way.
    property bool _pinnedToEnd: false
    property bool _pinning: false

    // Moves to `y` (kept within the page), at once or in a short glide; a
    // glide under way goes on from where it was heading.
    function scrollTo(y, glide) {
        _pinnedToEnd = false
        motion.stop()
        cancelFlick()
        const to = Math.max(topY(), Math.min(endY(), y))
        const toEnd = endY() > topY() && y >= endY() - 0.5
        if (!glide) {
            contentY = to
            _pinnedToEnd = toEnd
            return
        }
        _glideFrom = contentY
        _glideTo = to
        _glideToEnd = toEnd
        _glide = 0
        motion.start()
    }

    function scrollBy(distance, glide) {
        scrollTo((motion.running ? _glideTo : contentY) + distance, glide)
    }

    // A glide goes from `_glideFrom` to `_glideTo`, `_glide` of the way
    // there: both ends move with the rows the page follows on the way.
    property real _glideFrom: 0
    property real _glideTo: 0
    property bool _glideToEnd: false
    property real _glide: 1
    on_GlideChanged: if (motion.running) contentY = _glideFrom + (_glideTo - _glideFrom) * _glide

    function scrollToEnd() { scrollTo(endY(), false) }

    // A wheel's notches each go `notchDistance`; a touchpad's pixels move the
    // page as far as the fingers do. True when the wheel moved the page.
    function scrollForWheel(wheel) {
        if (contentHeight <= height) return false
        if (wheel.pixelDelta.y !== 0) {
            scrollBy(-wheel.pixelDelta.y, false)
            return true
        }
        if (wheel.angleDelta.y === 0) return false
        scrollBy(-wheel.angleDelta.y / 120 * notchDistance, true)
        return true
    }

    // How far the page has followed rows of its lists, all told (see
    // keepInView): what it moved less this is how far what it shows moved.
    property real followed: 0

    // What a list on the page calls when the rows in view moved by `shift`
    // in it without anything the user did (rows above them turned out taller
    // or shorter than it counted): the page follows, so they stay in place.
    function keepInView(shift) {
        if (_pinnedToEnd || shift === 0) return
        followed += shift
        _glideFrom += shift
        _glideTo += shift
        contentY += shift
    }

    // The page stays within its content when that changes under it (rows at
    // the end are made and the estimate of the list's length changes), and
    // at its end while pinned there; a glide to the end goes to where the
    // end now is.
    function _keepWithin() {
        const end = endY()
        if (motion.running) _glideTo = _glideToEnd ? end : Math.min(_glideTo, end)
        if (_pinnedToEnd) {
            _pinning = true
            contentY = end
            _pinning = false
        } else if (contentY > end && !motion.running && !dragging && !flicking) {
            contentY = end
        }
    }

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + pageTopMargin + pageBottomMargin
    boundsBehavior: Flickable.StopAtBounds

    onContentHeightChanged: _keepWithin()
    onHeightChanged: _keepWithin()
    // Moved by anything but the pin (a reveal, a return to its bounds that
    // leaves it short of the end), it is no longer pinned.
    onContentYChanged: if (_pinnedToEnd && !_pinning && Math.abs(contentY - endY()) > 0.5) _pinnedToEnd = false
    onDraggingChanged: if (dragging) {
        _pinnedToEnd = false
        motion.stop()
    }

    Shortcut {
        sequences: ["Home", "Ctrl+Home"]
        enabled: page.visible
        onActivated: page.scrollTo(page.topY(), false)
    }
    Shortcut {
        sequences: ["End", "Ctrl+End"]
        enabled: page.visible
        onActivated: page.scrollToEnd()
    }
    Shortcut {
        sequence: "PgDown"
        enabled: page.visible
        onActivated: page.scrollBy(page.height, true)
    }
    Shortcut {
        sequence: "PgUp"
        enabled: page.visible
        onActivated: page.scrollBy(-page.height, true)
    }

    // Dragged to its end, the bar holds the page there as End does (dragged
    // away again, the page moves from its end and is let go).
    ScrollBar.vertical: PageScrollBar {
        onPressedChanged: if (pressed) {
            page._pinnedToEnd = false
            motion.stop()
        }
        onPositionChanged: if (pressed && position + size > 1 - 1e-6) page._pinnedToEnd = true
    }

    NumberAnimation {
        id: motion
        target: page
        property: "_glide"
        from: 0
        to: 1
        duration: 140
        easing.type: Easing.OutCubic
        onFinished: {
            if (page._glideToEnd) page._pinnedToEnd = true
            page._keepWithin()
        }
    }

    // A press anywhere on the page that nothing on it takes gives it the
    // keyboard, as a click into a document does.
    TapHandler {
        onPressedChanged: if (pressed) page.forceActiveFocus(Qt.MouseFocusReason)
    }

    // Above everything on the page and taking nothing but the wheel: the
    // page's own flick follows the speed of the notches, so quick ones would
    // each go a different way.
    MouseArea {
        parent: page
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => { wheel.accepted = page.scrollForWheel(wheel) }
    }

    ColumnLayout {
        id: column
        x: page.pageLeftMargin + (page.width - page.pageLeftMargin - page.pageRightMargin - page.columnWidth) / 2
        y: page.pageTopMargin
        width: page.columnWidth
        spacing: 0
    }
}
