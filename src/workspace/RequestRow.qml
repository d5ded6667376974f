import QtQuick
import QtQuick.Layouts
import TavriChat

// One incoming friend request with accept and reject buttons (no confirmation).
Item {
    id: row
    required property HomeScreenState workspace
    required property string username

    objectName: "requestRow:" + username
    width: parent ? parent.width : 250
    height: 38
    Accessible.role: Accessible.ListItem
    Accessible.name: username + ", gelen istek"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 17
        anchors.rightMargin: 15
        spacing: 9
        Avatar { name: row.username; size: 26; radius: 8 }
        Text {
            Layout.fillWidth: true
            text: row.username
            color: Theme.textSecondary
            font.pointSize: Visuals.points(12.5)
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        HoverBox {
            objectName: "acceptButton"
            Accessible.name: "Kabul et"
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            radius: 7
            color: Qt.rgba(0.239, 0.863, 0.592, 0.10)
            onTapped: row.workspace.actions.friendAction("accept", row.username)
            Text { anchors.centerIn: parent; text: "\u2713"; color: Theme.green; font.pixelSize: 14; font.weight: Font.Bold; textFormat: Text.PlainText; Accessible.ignored: true }
        }
        HoverBox {
            objectName: "rejectButton"
            Accessible.name: "Reddet"
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            radius: 7
            color: Qt.rgba(1, 0.42, 0.506, 0.10)
            onTapped: row.workspace.actions.friendAction("remove", row.username)
            Text { anchors.centerIn: parent; text: "\u2715"; color: Theme.red; font.pixelSize: 12; font.weight: Font.Bold; textFormat: Text.PlainText; Accessible.ignored: true }
        }
    }
}
