import QtQuick
import QtQuick.Layouts
import TavriChat

// The sidebar: the home view (brand and friends) or the selected server (header and
// channels), the voice panel while in voice, then the user bar.
Rectangle {
    id: rail
    required property HomeScreenState workspace
    // The selected server; none on the home view.
    readonly property var server: workspace.servers.selected
    readonly property bool isOwner: workspace.servers.isOwner
    signal settingsRequested()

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
            isOwner: rail.isOwner
        }
        VoicePanel {
            visible: rail.workspace.voice.voiceChannel !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 10
            voice: rail.workspace.voice
        }
        UserBar {
            Layout.fillWidth: true
            workspace: rail.workspace
            onSettingsRequested: rail.settingsRequested()
        }
    }
}
