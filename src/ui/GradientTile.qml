import QtQuick
import QtQuick.Shapes
import TavriChat

// A rounded square filled with a colour pair from its top-left to its bottom-right corner,
// with an optional outline.
Shape {
    id: tile
    property color from: Theme.accentSoft
    property color to: Theme.accent
    property real radius: 0
    property color outline: "transparent"
    property real outlineWidth: 0
    readonly property real r: Math.min(radius, width / 2, height / 2)
    readonly property real inset: outlineWidth / 2

    antialiasing: true

    ShapePath {
        strokeWidth: tile.outlineWidth > 0 ? tile.outlineWidth : -1
        strokeColor: tile.outline
        fillGradient: LinearGradient {
            x1: 0; y1: 0; x2: tile.width; y2: tile.height
            GradientStop { position: 0; color: tile.from }
            GradientStop { position: 1; color: tile.to }
        }
        startX: tile.r; startY: tile.inset
        PathLine { x: tile.width - tile.r; y: tile.inset }
        PathArc { x: tile.width - tile.inset; y: tile.r; radiusX: tile.r - tile.inset; radiusY: tile.r - tile.inset }
        PathLine { x: tile.width - tile.inset; y: tile.height - tile.r }
        PathArc { x: tile.width - tile.r; y: tile.height - tile.inset; radiusX: tile.r - tile.inset; radiusY: tile.r - tile.inset }
        PathLine { x: tile.r; y: tile.height - tile.inset }
        PathArc { x: tile.inset; y: tile.height - tile.r; radiusX: tile.r - tile.inset; radiusY: tile.r - tile.inset }
        PathLine { x: tile.inset; y: tile.r }
        PathArc { x: tile.r; y: tile.inset; radiusX: tile.r - tile.inset; radiusY: tile.r - tile.inset }
    }
}
