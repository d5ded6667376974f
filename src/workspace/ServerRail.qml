pragma ComponentBehavior: Bound
import QtQuick
import TavriChat

// The leftmost column: the home button, one icon per server, the create-server button.
Rectangle {
    id: rail
    required property HomeScreenState workspace

    objectName: "serverRail"
    width: 72
    color: "#0B0914"

    Column {
        id: top
        anchors.top: parent.top
        anchors.topMargin: 14
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        ServerIcon {
            objectName: "homeButton"
            Accessible.name: "Ana sayfa"
            selected: rail.workspace.conversation.serverId === ""
            gradientColors: Visuals.avatarColors("")
            onTapped: rail.workspace.conversation._openHome()
            glyph: Text {
                anchors.centerIn: parent
                text: "\u2302"
                color: "white"
                font.pixelSize: 22
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.ignored: true // an icon; the button is named
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 30
            height: 2
            radius: 1
            color: Theme.raised
        }
    }

    ListView {
        id: servers
        objectName: "serverList"
        anchors.top: top.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: 46
        height: Math.min(contentHeight, rail.height - top.height - 14 - 10 - 46 - 30)
        spacing: 8
        clip: true
        interactive: contentHeight > height
        Accessible.role: Accessible.List
        Accessible.name: "Sunucular"
        model: rail.workspace.servers
        delegate: ServerIcon {
            required property string name
            required property string serverId
            objectName: "serverIcon:" + serverId
            Accessible.role: Accessible.ListItem
            Accessible.name: name
            Accessible.selected: selected
            // The view clips at its edges: the ring stays inside the icon, clear of the outline
            // of the selected one.
            focusOutset: -4
            label: Visuals.initial(name)
            gradientColors: Visuals.avatarColors(name)
            selected: rail.workspace.conversation.serverId === serverId
            onTapped: rail.workspace.conversation.selectServer(serverId)
        }
    }

    RevealFocus { flickable: servers }

    ServerIcon {
        objectName: "createServerButton"
        Accessible.name: "Sunucu oluştur"
        anchors.top: servers.bottom
        anchors.topMargin: servers.count > 0 ? 8 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        background: Theme.surface
        onTapped: rail.workspace.actions.createServerDialog()
        glyph: PlusIcon { anchors.centerIn: parent; size: 16; thickness: 2.4; color: Theme.green }
    }
}
