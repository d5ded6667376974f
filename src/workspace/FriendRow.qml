import QtQuick
import QtQuick.Layouts
import TavriChat

// One friend with presence; a click opens the direct conversation, the menu removes the
// friend after a confirmation.
HoverBox {
    id: row
    required property HomeScreenState workspace
    required property string username
    required property bool online
    readonly property bool selected: workspace.conversation.dmUser !== "" && workspace.conversation.dmUser === username

    objectName: "friendRow:" + username
    width: parent ? parent.width : 250
    height: 42
    radius: 9
    marginX: 9
    marginY: 1
    color: selected ? Theme.surface : "transparent"
    onTapped: workspace.conversation._openDm(username)
    Accessible.role: Accessible.ListItem
    Accessible.name: username + (online ? ", çevrimiçi" : ", çevrimdışı")
    Accessible.selected: selected

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 6
        spacing: 10
        Avatar {
            objectName: "friendAvatar"
            name: row.username
            size: 28
            radius: 9
            showPresence: true
            online: row.online
        }
        Text {
            objectName: "friendName"
            Layout.fillWidth: true
            text: row.username
            color: row.selected ? Theme.textPrimary : (row.online ? Theme.textSecondary : Theme.grey)
            font.pointSize: Visuals.points(13.5)
            font.weight: row.selected ? Font.DemiBold : Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        MenuButton {
            objectName: "friendMenuButton"
            tip: "Arkadaş işlemleri"
            menuSource: "FriendMenu.qml"
            menuProperties: ({ row: row })
        }
    }
}
