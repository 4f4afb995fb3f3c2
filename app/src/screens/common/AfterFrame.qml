import QtQuick
import Kestrovane

// Runs scheduled actions once the next frame has been presented, in the order
// they were scheduled; scheduling asks the window for that frame. Actions go
// with this item: when its screen is gone they never run.
Item {
    id: afterFrame

    property var _queue: []

    function schedule(action) {
        _queue.push(action)
        if (Window.window) Window.window.update()
    }

    Connections {
        target: afterFrame.Window.window
        function onFrameSwapped() {
            if (afterFrame._queue.length === 0) return
            const due = afterFrame._queue
            afterFrame._queue = []
            for (const action of due) action()
        }
    }
}
