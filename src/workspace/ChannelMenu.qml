import QtQuick
import TavriChat

// A text channel's menu for the server's owner.
WorkspaceMenu {
    id: menu
    required property ChannelRow row
    objectName: "channelMenu"
    MenuEntry {
        objectName: "menu:clear"
        text: "Tüm mesajları temizle"
        onTriggered: menu.row.workspace.actions.channelMenuChoice("clear", menu.row.serverId, menu.row.record)
    }
    MenuEntry {
        objectName: "menu:clear-user"
        text: "Kullanıcı mesajlarını sil"
        onTriggered: menu.row.workspace.actions.channelMenuChoice("clear-user", menu.row.serverId, menu.row.record)
    }
    MenuEntry {
        objectName: "menu:delete-channel"
        text: "Kanalı sil"
        destructive: true
        onTriggered: menu.row.workspace.actions.channelMenuChoice("delete", menu.row.serverId, menu.row.record)
    }
}
