import QtQuick
import TavriChat

// A server's menu: invite, then delete for the owner or leave for a member.
WorkspaceMenu {
    id: menu
    required property ServerHeader header
    objectName: "serverMenu"
    MenuEntry {
        objectName: "menu:invite"
        text: "Arkadaş davet et"
        onTriggered: menu.header.workspace.actions.serverMenuChoice("invite", menu.header.server)
    }
    MenuEntry {
        objectName: menu.header.isOwner ? "menu:delete" : "menu:leave"
        text: menu.header.isOwner ? "Sunucuyu sil" : "Sunucudan ayrıl"
        destructive: true
        onTriggered: menu.header.workspace.actions.serverMenuChoice(menu.header.isOwner ? "delete" : "leave", menu.header.server)
    }
}
