import QtQuick

// The hover box around every clickable row, icon and small button: a background that
// lightens while the pointer is over it (120 ms), primary and secondary clicks, hand cursor.
Item {
    id: box
    default property alias content: holder.data
    property real radius: 0
    property color color: "transparent"
    property real margin: 0
    readonly property bool hover: area.containsMouse

    signal tapped()
    signal secondaryTapped()

    implicitWidth: holder.childrenRect.width + 2 * margin
    implicitHeight: holder.childrenRect.height + 2 * margin

    // White at 4.5 % over nothing, or at 3.5 % composited over the base colour.
    function hoverColor(base) {
        if (base.a === 0)
            return Qt.rgba(1, 1, 1, 0.045)
        const a = 0.035
        return Qt.rgba(base.r * (1 - a) + a, base.g * (1 - a) + a, base.b * (1 - a) + a, base.a)
    }

    Rectangle {
        id: background
        anchors.fill: parent
        anchors.margins: box.margin
        radius: box.radius
        color: box.hover ? box.hoverColor(box.color) : box.color
        Behavior on color { ColorAnimation { duration: 120 } }

        Item {
            id: holder
            anchors.fill: parent
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: box.margin
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                box.secondaryTapped()
            else
                box.tapped()
        }
    }
}
