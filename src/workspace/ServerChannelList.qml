pragma ComponentBehavior: Bound
import QtQuick
import TavriChat

// The channel list of the selected server: text channels, then voice channels, each under
// its label; the owner gets the add buttons.
Flickable {
    id: list
    required property HomeScreenState workspace
    required property bool isOwner
    readonly property string serverId: workspace.servers.selectedId
    readonly property ChannelListModel textChannels: workspace.servers.textChannels
    readonly property ChannelListModel voiceChannels: workspace.servers.voiceChannels

    objectName: "channelList"
    Accessible.role: Accessible.List
    Accessible.name: "Kanallar"
    clip: true
    contentWidth: width
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: list.width
        topPadding: 14

        Eyebrow {
            objectName: "channelsLabel"
            width: parent.width
            title: "Kanallar"
            AddBtn {
                objectName: "addChannelButton"
                Accessible.name: "Kanal ekle"
                visible: list.isOwner
                onTapped: list.workspace.actions.addChannelDialog(list.serverId)
            }
        }
        Text {
            objectName: "noChannelsHint"
            visible: list.textChannels.count === 0
            leftPadding: 18
            topPadding: 4
            bottomPadding: 6
            text: "Henüz kanal yok."
            color: Theme.grey
            font.pixelSize: 12
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: list.textChannels
            delegate: ChannelRow {
                workspace: list.workspace
                serverId: list.serverId
                isOwner: list.isOwner
            }
        }
        Item { width: 1; height: 14 }
        Eyebrow {
            objectName: "voiceLabel"
            width: parent.width
            title: "Sesli"
            AddBtn {
                objectName: "addVoiceChannelButton"
                Accessible.name: "Sesli kanal ekle"
                visible: list.isOwner
                onTapped: list.workspace.actions.addVoiceChannelDialog(list.serverId)
            }
        }
        Text {
            objectName: "noVoiceChannelsHint"
            visible: list.voiceChannels.count === 0
            leftPadding: 18
            topPadding: 4
            text: "Henüz sesli kanal yok."
            color: Theme.grey
            font.pixelSize: 12
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: list.voiceChannels
            delegate: VoiceRow {
                workspace: list.workspace
                serverId: list.serverId
                isOwner: list.isOwner
            }
        }
        Item { width: 1; height: 10 }
    }

    RevealFocus { flickable: list }
}
