import QtQuick
import QtQuick.Layouts
import TavriChat

// The bar over the conversation: the peer of a direct conversation, the open channel, or a
// hint to pick one.
Item {
    id: header
    required property HomeScreenState workspace
    readonly property string form: workspace.conversation.dmUser !== "" ? "dm" : (workspace.conversation.hasActiveChannelName ? "channel" : "none")

    objectName: "conversationHeader"
    implicitHeight: 57

    component Separator: Rectangle {
        Layout.preferredWidth: 1
        Layout.preferredHeight: 18
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        color: Theme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        spacing: 9
        visible: header.form === "dm"
        Avatar { name: header.workspace.conversation.dmUser; size: 26; radius: 8 }
        Text {
            objectName: "headerPeer"
            text: header.workspace.conversation.dmUser
            color: Theme.textPrimary
            font.pixelSize: 15
            font.weight: Font.Bold
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Separator {}
        Text {
            text: "özel mesaj"
            color: Theme.textDim
            font.pixelSize: 13
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
    }
    Text {
        objectName: "headerHint"
        visible: header.form === "none"
        anchors.verticalCenter: parent.verticalCenter
        x: 22
        text: "Bir sunucu ve kanal seç, ya da bir arkadaşınla mesajlaş"
        color: Theme.textDim
        font.pixelSize: 13
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        spacing: 7
        visible: header.form === "channel"
        // The channel's mark, read with its name.
        Text {
            text: "#"
            color: Theme.textDim
            font.pixelSize: 19
            font.weight: Font.Medium
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
        Text {
            objectName: "headerChannel"
            Layout.maximumWidth: header.width * 0.6
            text: header.workspace.conversation.activeChannelName
            color: Theme.textPrimary
            font.pixelSize: 15
            font.weight: Font.Bold
            elide: Text.ElideRight
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: "#" + text
        }
        Separator {}
        Text {
            text: "herkes okuyabilir"
            color: Theme.textDim
            font.pixelSize: 13
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.surface
    }
}
