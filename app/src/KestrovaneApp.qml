import QtQuick
import Kestrovane

// The application root: it holds the one controller (made and ended by the
// root view, which also tells it of the main window's activation), shows the
// splash, then cross-fades to the main screen in 320 ms.
Item {
    id: root

    required property QtObject controller
    // The folder of the application's assets, as a URL.
    property string assetsUrl: ""
    property bool splashFinished: false
    property bool _splashGone: false

    function finishSplash() {
        if (splashFinished) return
        splashFinished = true
        crossFade.start()
    }

    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: KestrovaneTheme.canvas
    }

    Loader {
        id: main
        anchors.fill: parent
        active: root.splashFinished
        opacity: 0
        sourceComponent: NearbyScreen { controller: root.controller; assetsUrl: root.assetsUrl }
    }

    Loader {
        id: splash
        anchors.fill: parent
        active: !root._splashGone
        sourceComponent: KestrovaneSplashScreen {
            assetsUrl: root.assetsUrl
            onComplete: root.finishSplash()
        }
    }

    // Tab from control to control in the layout's order, with the ring.
    KeyboardFocus {
        objectName: "keyboard-focus"
        ring: FocusRing { objectName: "focus-ring" }
    }

    ParallelAnimation {
        id: crossFade
        // The incoming screen eases out, the outgoing one eases in.
        NumberAnimation {
            target: main; property: "opacity"; from: 0; to: 1
            duration: KestrovaneTheme.rootCrossFadeDuration
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: splash; property: "opacity"; from: 1; to: 0
            duration: KestrovaneTheme.rootCrossFadeDuration
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
        }
        onFinished: root._splashGone = true
    }
}
