pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import TavriChat

// One voice channel of the selected server with its occupants underneath. The owner gets a
// delete button.
Column {
    id: voiceRow
    required property HomeScreenState workspace
    required property string serverId
    required property bool isOwner
    // Roles of the server list's voice channels.
    required property string channelKey
    required property string channelId
    required property string name
    required property int maxUsers
    required property var record
    readonly property var occupants: workspace.voice.voiceUsers[channelKey] || []
    readonly property bool joined: workspace.voice.voiceChannel === channelKey

    objectName: "voiceRow:" + name
    width: parent ? parent.width : 250

    HoverBox {
        width: parent.width
        height: 36
        radius: 9
        marginX: 9
        marginY: 1
        color: voiceRow.joined ? "#143DDC97" : "transparent"
        onTapped: voiceRow.workspace.voice.joinVoice(voiceRow.channelId, voiceRow.name)
        Accessible.role: Accessible.ListItem
        Accessible.name: voiceRow.name + ", sesli kanal, " + voiceRow.occupants.length + "/" + voiceRow.maxUsers
        Accessible.selected: voiceRow.joined

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 6
            spacing: 9
            Item {
                Layout.preferredWidth: 7
                Layout.preferredHeight: 7
                Rectangle {
                    visible: voiceRow.occupants.length > 0
                    anchors.centerIn: parent
                    width: 13; height: 13; radius: 6.5
                    color: Qt.rgba(0.239, 0.863, 0.592, 0.25)
                }
                Rectangle {
                    objectName: "voiceDot"
                    anchors.fill: parent
                    radius: 3.5
                    color: voiceRow.occupants.length > 0 ? Theme.green : Theme.grey
                }
            }
            Text {
                Layout.fillWidth: true
                text: voiceRow.name
                color: voiceRow.joined ? Theme.textPrimary : Theme.textSecondary
                font.pixelSize: 14
                font.weight: voiceRow.joined ? Font.DemiBold : Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                objectName: "voiceOccupancy"
                text: voiceRow.occupants.length + "/" + voiceRow.maxUsers
                color: Theme.grey
                font.pixelSize: 11
                textFormat: Text.PlainText
            }
            HoverBox {
                objectName: "voiceDeleteButton"
                Accessible.name: "Sesli kanalı sil"
                visible: voiceRow.isOwner
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                radius: 6
                onTapped: voiceRow.workspace.actions.deleteVoiceChannelAsked(voiceRow.serverId, voiceRow.record)
                Text {
                    anchors.centerIn: parent
                    text: "\u2715"
                    color: Theme.textDim
                    font.pixelSize: 10
                    textFormat: Text.PlainText
                    Accessible.ignored: true // an icon; the button is named
                }
            }
        }
    }
    Repeater {
        model: voiceRow.occupants
        delegate: Row {
            required property string modelData
            readonly property bool own: modelData === voiceRow.workspace.username
            objectName: "voiceOccupant:" + modelData
            x: 37
            height: 27
            spacing: 8
            Avatar {
                anchors.verticalCenter: parent.verticalCenter
                name: parent.modelData
                size: 21
                radius: 7
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: parent.modelData + (parent.own ? " (sen)" : "")
                color: Theme.textSecondary
                font.pixelSize: 13
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Icon {
                objectName: "ownMicOff"
                visible: parent.own && voiceRow.workspace.voice.muted
                anchors.verticalCenter: parent.verticalCenter
                name: "micOff"
                color: Theme.red
                size: 13
            }
        }
    }
}
