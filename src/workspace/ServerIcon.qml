import QtQuick
import TavriChat

// One icon of the server rail: a 46 x 46 shape, a circle at rest and a rounded square with a
// light outline when selected, filled with a colour pair or a solid colour.
HoverBox {
    id: icon
    property bool selected: false
    property color background: Theme.surface
    property var gradientColors: null
    property string label
    property alias glyph: glyphSlot.data
    readonly property real corner: selected ? 16 : 24

    width: 46
    height: 46
    radius: corner

    GradientTile {
        anchors.fill: parent
        radius: icon.corner
        from: icon.gradientColors ? icon.gradientColors[0] : icon.background
        to: icon.gradientColors ? icon.gradientColors[1] : icon.background
        outline: Theme.textPrimary
        outlineWidth: icon.selected ? 2 : 0
    }
    Text {
        objectName: "serverLabel"
        anchors.centerIn: parent
        visible: glyphSlot.children.length === 0
        text: icon.label
        color: "white"
        font.pixelSize: 16
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }
    Item {
        id: glyphSlot
        anchors.fill: parent
    }
}
