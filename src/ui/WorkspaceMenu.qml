import QtQuick
import QtQuick.Controls.Basic
import TavriChat

// A pop-up menu in the workspace's colours; entries are MenuEntry items.
Menu {
    id: menu
    padding: 6
    implicitWidth: 220
    background: Rectangle {
        implicitWidth: 220
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: "#2E2748"
    }
}
