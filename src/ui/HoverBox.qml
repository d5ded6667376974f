import QtQuick

// The hover box around every clickable row, icon and small button: a background that
// lightens while the pointer is over it (120 ms), primary and secondary clicks, hand cursor.
// Controls inside it (menu buttons) take their own clicks.
//
// From the keyboard it is a tab stop: Return, Enter and Space tap it, the menu key (or
// Shift+F10) taps it as a secondary click, and the focus ring shows while it holds the focus
// (a click does not give it the focus). Assistive technologies see a button that can be
// pressed; each box gives its name (Accessible.name) and may give another role.
Item {
    id: box
    default property alias content: holder.data
    property real radius: 0
    property color color: "transparent"
    property real margin: 0
    property real marginX: margin
    property real marginY: margin
    readonly property bool hover: hoverHandler.hovered
    // Where the focus ring stands: outside the box's edge, or inside it where a clipping view
    // holds the box edge to edge.
    property real focusOutset: 2

    signal tapped()
    signal secondaryTapped()

    implicitWidth: holder.childrenRect.width + 2 * marginX
    implicitHeight: holder.childrenRect.height + 2 * marginY

    // A disabled box is no tab stop, and so not focusable for assistive technologies either.
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.focusable: activeFocusOnTab
    Accessible.onPressAction: box.tapped()
    Keys.onPressed: event => {
        if (event.isAutoRepeat)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            box.tapped()
        } else if (event.key === Qt.Key_Menu
                   || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            box.secondaryTapped()
        }
    }

    // White at 4.5 % over nothing, or at 3.5 % composited over the base colour.
    function hoverColor(base) {
        if (base.a === 0)
            return Qt.rgba(1, 1, 1, 0.045)
        const a = 0.035
        const outA = a + base.a * (1 - a)
        const mix = c => (a + c * base.a * (1 - a)) / outA
        return Qt.rgba(mix(base.r), mix(base.g), mix(base.b), outA)
    }

    HoverHandler {
        id: hoverHandler
        cursorShape: Qt.PointingHandCursor
    }

    MouseArea {
        id: area
        anchors.fill: parent
        anchors.leftMargin: box.marginX
        anchors.rightMargin: box.marginX
        anchors.topMargin: box.marginY
        anchors.bottomMargin: box.marginY
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                box.secondaryTapped()
            else
                box.tapped()
        }
    }

    Rectangle {
        id: background
        objectName: "hoverBackground"
        anchors.fill: area
        radius: box.radius
        color: box.hover ? box.hoverColor(box.color) : box.color
        Behavior on color { ColorAnimation { duration: 120 } }

        Item {
            id: holder
            anchors.fill: parent
        }
    }

    FocusRing {
        anchors.fill: area
        shown: box.activeFocus
        outset: box.focusOutset
        baseRadius: box.radius
    }
}
