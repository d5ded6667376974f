import QtQuick
import TavriChat
import "made.js" as Made

// A small hover button with a dots icon that opens its menu under itself; opened from the
// keyboard, the menu's first entry takes the focus. Its tip is its name for assistive
// technologies. The menu (from `menuSource`, made with `menuProperties`) and the tip are made
// on first use, so Qt Quick Controls loads then rather than with the rows.
HoverBox {
    id: button
    property bool vertical: false
    property string tip
    property url menuSource
    property var menuProperties: ({})
    property var menu: null
    property var _tip: null

    // The implicit size too, so a layout gives the whole 22 x 22 box (not the dots' own
    // size) to clicks and to the hover.
    implicitWidth: 22
    implicitHeight: 22
    width: implicitWidth
    height: implicitHeight
    radius: 7
    Accessible.name: tip
    onTapped: {
        const fromKeyboard = button.activeFocus
        if (!button.menu)
            button.menu = Made.make(button.menuSource, button, button.menuProperties)
        if (!button.menu)
            return
        button.menu.popup(button, 0, button.height + 2)
        if (fromKeyboard)
            button.menu.currentIndex = 0
    }
    onHoverChanged: {
        if (button.hover && button.tip !== "" && !button._tip)
            button._tip = Made.make("MenuTip.qml", button, { button: button })
    }

    DotsIcon {
        anchors.centerIn: parent
        vertical: button.vertical
        dot: 3
        spacing: 2
        color: button.hover ? Theme.textPrimary : Theme.textDim
    }
}
