import QtQuick
import TavriChat

// A friend's menu: removing the friend, after a confirmation.
WorkspaceMenu {
    id: menu
    required property FriendRow row
    objectName: "friendMenu"
    MenuEntry {
        objectName: "menu:remove-friend"
        text: "Arkadaşlıktan çıkar"
        destructive: true
        onTriggered: menu.row.workspace.actions.removeFriendAsked(menu.row.username)
    }
}
