import QtQuick
import QtQuick.Layouts
import TavriChat

// One text channel of the selected server: "#" and its name; active with a highlighted
// background and an accent bar; the owner gets its menu.
HoverBox {
    id: row
    required property HomeScreenState workspace
    required property string serverId
    required property bool isOwner
    // Roles of the server list's text channels.
    required property string channelKey
    required property string name
    required property var record
    readonly property bool active: workspace.conversation.dmUser === "" && workspace.conversation.channel === channelKey

    objectName: "channelRow:" + name
    width: parent ? parent.width : 250
    height: 36
    radius: 9
    marginX: 9
    marginY: 1
    color: active ? Theme.surface : "transparent"
    onTapped: workspace.conversation.openServerChannel(serverId, record)
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.selected: active

    Rectangle {
        visible: row.active
        x: 0
        y: 8
        width: 3
        height: parent.height - 16
        color: Theme.primary
        radius: 1.5
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 6
        spacing: 6
        Text {
            text: "#"
            color: row.active ? "#C4B5FD" : Theme.grey
            font.pixelSize: 15
            font.weight: Font.Medium
            textFormat: Text.PlainText
            Accessible.ignored: true // the mark of every text channel; the row is named
        }
        Text {
            objectName: "channelName"
            Layout.fillWidth: true
            text: row.name
            color: row.active ? Theme.textPrimary : (row.hover ? "#C9C4E0" : Theme.textSecondary)
            font.pixelSize: 14
            font.weight: row.active ? Font.DemiBold : Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        MenuButton {
            objectName: "channelMenuButton"
            visible: row.isOwner
            tip: "Kanal işlemleri"
            menuSource: "ChannelMenu.qml"
            menuProperties: ({ row: row })
        }
    }
}
