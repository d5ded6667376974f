pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import TavriChat

// The home view's list: friends with presence, incoming requests, pending requests.
Flickable {
    id: list
    required property HomeScreenState workspace

    objectName: "homeList"
    Accessible.role: Accessible.List
    Accessible.name: "Arkadaşlar"
    clip: true
    contentWidth: width
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: list.width
        topPadding: 14

        Eyebrow {
            objectName: "friendsLabel"
            width: parent.width
            title: "Arkadaşlar"
            AddBtn {
                objectName: "addFriendButton"
                Accessible.name: "Arkadaş ekle"
                onTapped: list.workspace.actions.addFriendDialog()
            }
        }
        Text {
            objectName: "noFriendsHint"
            visible: list.workspace.friends.list.count === 0
            width: parent.width
            leftPadding: 18
            rightPadding: 18
            topPadding: 4
            bottomPadding: 6
            text: "Henüz kimse yok. Sağ üstteki + ile birini ekle."
            color: Theme.grey
            font.pixelSize: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: list.workspace.friends.list
            delegate: FriendRow {
                workspace: list.workspace
            }
        }
        Column {
            visible: list.workspace.friends.incoming.length > 0
            width: parent.width
            topPadding: 14
            Eyebrow {
                objectName: "incomingLabel"
                width: parent.width
                title: "Gelen istek"
                count: list.workspace.friends.incoming.length
            }
            Repeater {
                model: list.workspace.friends.incoming
                delegate: RequestRow {
                    required property string modelData
                    workspace: list.workspace
                    username: modelData
                }
            }
        }
        Column {
            visible: list.workspace.friends.outgoing.length > 0
            width: parent.width
            topPadding: 14
            Eyebrow {
                objectName: "pendingLabel"
                width: parent.width
                title: "Bekleyen"
            }
            Repeater {
                model: list.workspace.friends.outgoing
                delegate: Item {
                    id: pendingRow
                    required property string modelData
                    objectName: "pendingRow:" + modelData
                    width: parent.width
                    height: 32
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData + ", gönderildi"
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 19
                        anchors.rightMargin: 16
                        spacing: 9
                        Avatar { name: pendingRow.modelData; size: 22; radius: 7 }
                        Text {
                            Layout.fillWidth: true
                            text: pendingRow.modelData
                            color: Theme.grey
                            font.pointSize: Visuals.points(12.5)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                        Text {
                            text: "gönderildi"
                            color: "#4A4566"
                            font.pixelSize: 11
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 10 }
    }

    RevealFocus { flickable: list }
}
