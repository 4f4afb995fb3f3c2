pragma Singleton
import QtQuick

// The application's one light theme: the palette by role, the text roles in
// Roboto, the breakpoints, and the platform that screens branch on.
QtObject {
    id: theme

    // The theme itself, as the root installs it.
    readonly property QtObject light: theme

    // Palette (ARGB roles).
    readonly property color brandBlue: "#155EEF"
    readonly property color deepBlue: "#124FD2"
    readonly property color lightBlue: "#EDF4FF"
    readonly property color hoverTint: "#F1F6FC"
    readonly property color ink: "#0D1528"
    readonly property color secondaryGrey: "#667A99"
    readonly property color mutedGrey: "#91A4C0"
    readonly property color lineGrey: "#DCE4EE"
    readonly property color strongLine: "#C9D4E2"
    readonly property color canvas: "#F8FAFD"
    readonly property color white: "#FFFFFF"
    readonly property color dangerRed: "#B42318"
    readonly property color successGreen: "#008A62"
    readonly property color availableGreen: "#34D399"

    // Colour scheme entries besides the palette.
    readonly property color secondary: "#03DAC6"
    readonly property color error: "#B00020"

    readonly property string fontFamily: "Roboto"

    // Text roles; a line height of 0 keeps the font's own.
    readonly property TextRole largeHeadline: TextRole { color: theme.ink; size: 29; weight: 700; letterSpacing: -0.7; lineHeight: 1.18 }
    readonly property TextRole smallHeadline: TextRole { color: theme.ink; size: 24; weight: 700; letterSpacing: -0.3; lineHeight: 1.2 }
    readonly property TextRole largeTitle: TextRole { color: theme.ink; size: 16; weight: 600 }
    readonly property TextRole mediumTitle: TextRole { color: theme.ink; size: 14; weight: 600 }
    readonly property TextRole largeBody: TextRole { color: theme.secondaryGrey; size: 15; lineHeight: 1.45 }
    readonly property TextRole mediumBody: TextRole { color: theme.secondaryGrey; size: 13; lineHeight: 1.4 }
    readonly property TextRole largeLabel: TextRole { color: theme.ink; size: 14; weight: 600 }
    // The toolkit's default body text, for texts without a role.
    readonly property TextRole body: TextRole { color: theme.ink; size: 14 }

    // Pages use the wide layout from this width on.
    readonly property real wideBreakpoint: 760

    // The operating system the application runs on ("linux" here); screens
    // treat it like the other desktop platforms. Tests and the screens
    // program set it to "android" to show the branches of that platform; the
    // program never changes it.
    property string platform: Qt.platform.os
    readonly property bool desktop: platform !== "android" && platform !== "ios"

    // Durations, in milliseconds.
    readonly property int themeChangeDuration: 200
    readonly property int rootCrossFadeDuration: 320
    readonly property int overlayFadeDuration: 150
    readonly property int snackBarDuration: 4000
}
