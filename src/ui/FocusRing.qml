import QtQuick
import TavriChat

// The ring around the control that holds the keyboard focus: a light outline `outset` pixels
// outside the edge of what it fills (inside it for a negative outset, where a clipping view
// would cut it). Nothing is drawn unless `shown`.
Rectangle {
    property bool shown: false
    property real outset: 2
    property real baseRadius: 0

    anchors.fill: parent
    anchors.margins: -outset
    radius: Math.max(0, baseRadius + outset)
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.accentSoft
    antialiasing: true
}
