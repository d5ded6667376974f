import QtQuick
import QtQuick.Controls.Basic
import TavriChat

// A small hover button with a dots icon that opens its menu under itself; opened from the
// keyboard, the menu's first entry takes the focus. Its tip is its name for assistive
// technologies.
HoverBox {
    id: button
    property bool vertical: false
    property string tip
    property Menu menu

    width: 22
    height: 22
    radius: 7
    Accessible.name: tip
    onTapped: {
        const fromKeyboard = button.activeFocus
        menu.popup(button, 0, button.height + 2)
        if (fromKeyboard)
            menu.currentIndex = 0
    }

    DotsIcon {
        anchors.centerIn: parent
        vertical: button.vertical
        dot: 3
        spacing: 2
        color: button.hover ? Theme.textPrimary : Theme.textDim
    }
    ToolTip.visible: tip !== "" && hover
    ToolTip.delay: 600
    ToolTip.text: tip
}
