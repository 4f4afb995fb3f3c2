import QtQuick
import Kestrovane

// The camera page: a live, full-bleed preview with the grid, pinch zoom, tap
// to focus, the flash setting and the photo mode, the shutter, and the
// review of the photo taken. It closes (`closeRequested`) with the photo
// ({ path }) that "Use" hands over, which the caller then owns, or with
// nothing; every other way out deletes the photo.
Rectangle {
    id: page

    signal closeRequested(var result)

    // As the screen is shaped.
    readonly property bool landscape: width > height
    readonly property bool reviewing: cameraState.capturedPath !== ""
    readonly property bool failed: !reviewing && cameraState.errorMessage !== ""
    readonly property bool live: !reviewing && !failed && cameraState.camera !== null
    readonly property bool controlsEnabled: !cameraState.capturing

    function close() { page.closeRequested(null) }

    objectName: "camera-capture-screen"
    color: "#000000"

    CameraCaptureState {
        id: cameraState
        objectName: "qa-camera-state"
        landscape: page.landscape
        onSnack: (text) => snackHost.show(text)
        onPhotoUsed: (path) => page.closeRequested({ path: path })
    }

    // Upright: the app bar above the camera.
    Rectangle {
        id: appBar
        objectName: "qa-camera-app-bar"
        visible: !page.landscape && !page.reviewing
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? 64 : 0
        color: "#000000"
        CameraBackButton {
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            pressAction: () => page.close()
        }
        CameraTitle {
            anchors.left: parent.left
            anchors.leftMargin: 58
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // What the camera shows, below the app bar or on the whole page.
    Item {
        id: area
        objectName: "qa-camera-area"
        visible: !page.reviewing
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        CameraMessage {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 340)
            visible: page.failed
            message: cameraState.errorMessage
            retryAction: () => cameraState.initialise()
        }

        Spinner {
            objectName: "qa-camera-starting"
            anchors.centerIn: parent
            width: 30
            height: 30
            strokeWidth: 3
            color: "#FFFFFF"
            visible: !page.failed && !page.live
        }

        Item {
            id: liveLayers
            objectName: "qa-camera-live"
            anchors.fill: parent
            visible: page.live

            CameraModePreview {
                objectName: "qa-camera-preview"
                anchors.fill: parent
                controller: cameraState.camera
                photoMode: cameraState.photoMode
            }
            PinchArea {
                anchors.fill: parent
                onPinchStarted: cameraState.pinchStarted()
                onPinchUpdated: (pinch) => cameraState.pinchUpdated(pinch.scale, pinch.pointCount)
                MouseArea {
                    objectName: "qa-camera-focus-area"
                    anchors.fill: parent
                    onClicked: (mouse) => cameraState.focusCamera(mouse.x, mouse.y, width, height)
                }
            }
            CameraGridOverlay {
                anchors.fill: parent
                visible: cameraState.showGrid
            }
            CameraFocusReticle {
                id: reticle
                visible: cameraState.showFocusMark
                point: cameraState.focusPoint
                Connections {
                    target: cameraState
                    function onFocusMarkPlaced() { reticle.placed() }
                }
            }

            // Upright: flash and reset zoom on the left, the options on the right.
            Loader {
                active: !page.landscape
                x: 12
                y: 12
                width: parent.width - 24
                height: 38
                sourceComponent: Item {
                    Row {
                        spacing: 8
                        CameraFlashButton {
                            visible: cameraState.flashAvailable
                            label: cameraState.flashLabel
                            pressAction: page.controlsEnabled ? () => cameraState.cycleFlashMode() : null
                        }
                        CameraOverlayButton {
                            visible: cameraState.zoomed
                            label: cameraState.resetZoomLabel
                            pressAction: page.controlsEnabled ? () => cameraState.resetZoom() : null
                        }
                    }
                    CameraModeMenuButton {
                        anchors.right: parent.right
                        photoMode: cameraState.photoMode
                        photoModeLabel: cameraState.photoModeLabel
                        gridShown: cameraState.showGrid
                        enabled: page.controlsEnabled
                        onModeChosen: (mode) => cameraState.chooseMenuAction(mode)
                        onGridToggled: cameraState.chooseMenuAction("toggleGrid")
                    }
                }
            }

            CameraShutter {
                diameter: page.landscape ? 66 : 74
                x: page.landscape ? parent.width - width - 20 : (parent.width - width) / 2
                y: page.landscape ? (parent.height - height) / 2 : parent.height - height - 24
                capturing: cameraState.capturing
                onClicked: cameraState.capture()
            }
        }
    }

    // Landscape: no app bar; the same elements, and the controls, in a header.
    Loader {
        active: page.landscape && !page.reviewing
        x: 8
        y: 6
        width: parent.width - 16
        sourceComponent: LandscapeCameraHeader {
            controls: page.live
            resetLabel: cameraState.zoomed ? cameraState.resetZoomLabel : ""
            photoMode: cameraState.photoMode
            photoModeLabel: cameraState.photoModeLabel
            flashLabel: cameraState.flashLabel
            flashAvailable: cameraState.flashAvailable
            gridShown: cameraState.showGrid
            controlsEnabled: page.controlsEnabled
            backAction: () => page.close()
            resetAction: () => cameraState.resetZoom()
            flashAction: () => cameraState.cycleFlashMode()
            onModeChosen: (mode) => cameraState.chooseMenuAction(mode)
            onGridToggled: cameraState.chooseMenuAction("toggleGrid")
        }
    }

    Loader {
        anchors.fill: parent
        active: page.reviewing
        sourceComponent: CameraPhotoReview {
            photo: cameraState.capturedUrl
            retakeAction: () => cameraState.retake()
            useAction: () => cameraState.usePhoto()
        }
    }

    // The capture flash: white over the whole page, letting touches through.
    Rectangle {
        objectName: "qa-camera-capture-flash"
        anchors.fill: parent
        color: "#FFFFFF"
        opacity: cameraState.captureFlashOpacity
        visible: opacity > 0
    }

    SnackHost { id: snackHost }
}
