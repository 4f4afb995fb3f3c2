import QtQuick
import Kestrovane

// The first thing the application shows: one 1,850 ms animation of the logo,
// a progress ring with a riding dot and a pulse of rays, then `complete`
// once. It waits for nothing else.
Item {
    id: splash

    // The folder of the application's assets, as a URL.
    property string assetsUrl: ""
    property bool _started: false
    property bool _completed: false

    signal complete()

    objectName: "kestrovane-splash"

    SplashTimeline { id: timeline }

    // Like a frame ticker, the animation starts with the first frame shown:
    // a window that is not shown yet does not use up the splash.
    Connections {
        target: splash.Window.window
        enabled: !splash._started
        function onFrameSwapped() {
            splash._started = true
            run.start()
        }
    }

    NumberAnimation {
        id: run
        target: timeline
        property: "t"
        from: 0
        to: 1
        duration: timeline.duration
        onFinished: {
            if (splash._completed) return
            splash._completed = true
            splash.complete()
        }
    }

    SplashBackdrop {
        anchors.fill: parent
        rimColor: KestrovaneTheme.canvas
    }

    Item {
        anchors.centerIn: parent
        width: 300
        height: 300

        SplashTransferMotion {
            objectName: "qa-splash-motion"
            anchors.fill: parent
            ringProgress: timeline.ringProgress
            pulse: timeline.transferPulse
            fade: timeline.motionFade
            color: KestrovaneTheme.brandBlue
        }

        Image {
            objectName: "qa-splash-logo"
            anchors.centerIn: parent
            width: 132
            height: 132
            source: splash.assetsUrl === "" ? "" : splash.assetsUrl + "/images/kestrovane_logo.png"
            sourceSize: Qt.size(264, 264)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            Accessible.role: Accessible.Graphic
            Accessible.name: "Kestrovane logo"
            transform: [
                Scale { origin.x: 66; origin.y: 66; xScale: timeline.logoScale; yScale: timeline.logoScale },
                Translate { x: timeline.logoOffset }
            ]
        }
    }
}
