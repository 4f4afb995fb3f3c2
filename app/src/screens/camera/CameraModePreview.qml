import QtQuick
import QtQuick.Window
import Kestrovane

// The filled preview in the chosen photo mode: through the grey matrix in
// black-and-white. It asks the camera for a new frame 30 times a second while
// it shows in a shown window, and not at all otherwise.
FullBleedCameraPreview {
    id: preview

    property string photoMode: "colour"

    grey: photoMode === "blackAndWhite"

    FrameAnimation {
        running: preview.visible && preview.controller !== null && preview.Window.visibility !== Window.Hidden
                 && preview.Window.visibility !== Window.Minimized
        onTriggered: if (currentFrame % 2 === 0) preview.update()
    }
}
