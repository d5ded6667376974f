pragma Singleton
import QtQuick

// Colours, sizes and motion shared by every view.
QtObject {
    // Dark colour scheme of the application.
    readonly property color primary: "#A78BFA"
    readonly property color primaryContent: "#000000"
    readonly property color secondary: "#03DAC6"
    readonly property color secondaryContent: "#000000"
    readonly property color error: "#CF6679"
    readonly property color errorContent: "#000000"
    readonly property color surface: "#1E1930"
    readonly property color surfaceContent: "#FFFFFF"
    readonly property color background: "#121212"
    readonly property color backgroundContent: "#FFFFFF"
    readonly property color pageBackground: "#0E0B17"

    // Colours that carry meaning across the views.
    readonly property color accent: "#7C4DFF"
    readonly property color red: "#FF6B81"
    readonly property color green: "#3DDC97"
    readonly property color grey: "#5F5A80"
    readonly property color textMuted: "#9A93B8"
    readonly property color fieldFill: "#15111F"
    readonly property color border: "#2A2340"

    // Text on the dark surfaces, strongest first.
    readonly property color textPrimary: "#F2EFFB"
    readonly property color textSecondary: "#9B95B8"
    readonly property color textDim: "#7D7799"
    // Raised fills and lines between regions, the sidebar's background, a lighter accent.
    readonly property color raised: "#241E3C"
    readonly property color sidebar: "#120F1F"
    readonly property color accentSoft: "#C4A0FF"

    readonly property int fadeMs: 350
}
