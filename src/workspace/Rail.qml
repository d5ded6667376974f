import QtQuick
import QtQuick.Layouts
import TavriChat

// The sidebar: the home view (brand and friends) or the selected server (header and
// channels), then the user bar.
Rectangle {
    id: rail
    required property HomeScreenState workspace
    // The selected server; none on the home view.
    readonly property var server: workspace.servers.selected
    readonly property bool isOwner: workspace.servers.isOwner

    objectName: "sidebar"
    width: 250
    color: Theme.sidebar

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Brand {
            visible: rail.server === null
            Layout.fillWidth: true
            workspace: rail.workspace
        }
        ServerHeader {
            visible: rail.server !== null
            Layout.fillWidth: true
            workspace: rail.workspace
            server: rail.server
            isOwner: rail.isOwner
        }
        HomeList {
            visible: rail.server === null
            Layout.fillWidth: true
            Layout.fillHeight: true
            workspace: rail.workspace
        }
        ServerChannelList {
            visible: rail.server !== null
            Layout.fillWidth: true
            Layout.fillHeight: true
            workspace: rail.workspace
            server: rail.server
            isOwner: rail.isOwner
        }
        // The user bar: own avatar, name and status line (the voice part adds its buttons).
        Rectangle {
            id: bar
            readonly property HomeScreenState workspace: rail.workspace
            readonly property string voiceChannel: workspace.voice.voiceChannel
            readonly property string voiceName: workspace.voice.voiceChannelName !== "" ? workspace.voice.voiceChannelName : voiceChannel

            objectName: "userBar"
            Layout.fillWidth: true
            implicitHeight: 58
            color: "#0F0C1A"

            Rectangle { width: parent.width; height: 1; color: Theme.surface }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 10
                Avatar { name: bar.workspace.username; size: 33; radius: 11 }
                Column {
                    Layout.fillWidth: true
                    spacing: 1
                    Text {
                        width: parent.width
                        text: bar.workspace.username
                        color: Theme.textPrimary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Text {
                        width: parent.width
                        text: bar.voiceChannel === "" ? "çevrimiçi" : bar.voiceName + "'da"
                        color: bar.voiceChannel === "" ? Theme.grey : Theme.green
                        font.pixelSize: 11
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
