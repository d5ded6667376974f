pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The invite dialog: every friend, online or not; a click invites that friend and leaves the
// dialog open. "Kapat" closes it.
DialogCard {
    id: dialog
    required property HomeScreenState workspace
    property string serverId
    signal finished(var result)

    title: "Arkadaşını davet et"
    width: 380
    height: Math.min(420, implicitHeight)

    function ask(id) {
        serverId = id
        open()
    }
    onClosed: finished({})

    // Built at once rather than deferred: the rows inside are reached by id.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 0
        Text {
            text: dialog.title
            color: Theme.textPrimary
            font.pixelSize: 17
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        ListView {
            id: friends
            objectName: "inviteList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 14
            Layout.preferredHeight: contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "Arkadaşlar"
            model: dialog.workspace.friends.list
            delegate: Item {
                id: entry
                required property string username
                width: ListView.view.width
                height: 44
                HoverBox {
                    objectName: "inviteRow:" + entry.username
                    width: parent.width
                    height: 40
                    radius: 9
                    // The view clips at its edges: the ring stays inside the row.
                    focusOutset: -1
                    Accessible.role: Accessible.ListItem
                    Accessible.name: entry.username
                    Accessible.description: "Davet et"
                    onTapped: dialog.workspace.actions.inviteFriend(dialog.serverId, entry.username)
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 10
                        spacing: 10
                        Avatar { name: entry.username; size: 26; radius: 8 }
                        Text {
                            Layout.fillWidth: true
                            text: entry.username
                            color: Theme.textPrimary
                            font.pixelSize: 14
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                        // Add-person icon: head, shoulders and a plus.
                        Item {
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 16
                            Rectangle { x: 3; y: 0; width: 7; height: 7; radius: 3.5; color: Theme.primary }
                            Rectangle { x: 0; y: 8; width: 13; height: 7; radius: 3.5; color: Theme.primary }
                            PlusIcon { x: 12; y: 3; size: 8; thickness: 1.8; color: Theme.primary }
                        }
                    }
                }
            }
        }
        RevealFocus { flickable: friends }
        DialogButton {
            objectName: "dialogClose"
            Layout.topMargin: 12
            Layout.alignment: Qt.AlignRight
            text: "Kapat"
            onClicked: dialog.close()
        }
    }
}
