import QtQuick
import QtQuick.Layouts
import TavriChat

// The bottom of the sidebar: own avatar, name and status line; while in voice the mic
// button (a click mutes or unmutes, a right click opens the microphone menu); the gear that
// opens the settings page.
Rectangle {
    id: bar
    required property HomeScreenState workspace
    readonly property VoiceSession voice: workspace.voice
    readonly property bool inVoice: voice.voiceChannel !== ""
    readonly property string voiceName: voice.voiceChannelName !== "" ? voice.voiceChannelName : voice.voiceChannel
    signal settingsRequested()

    objectName: "userBar"
    implicitHeight: 58
    color: "#0F0C1A"

    Rectangle { width: parent.width; height: 1; color: Theme.surface }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 10
        spacing: 10
        Avatar { name: bar.workspace.username; size: 33; radius: 11 }
        Column {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "userBarName"
                width: parent.width
                text: bar.workspace.username
                color: Theme.textPrimary
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "userBarStatus"
                width: parent.width
                text: bar.inVoice ? bar.voiceName + "'da" : "çevrimiçi"
                color: bar.inVoice ? Theme.green : Theme.grey
                font.pixelSize: 11
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        HoverBox {
            id: micButton
            objectName: "micButton"
            visible: bar.inVoice
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            radius: 9
            color: bar.voice.muted ? "#1FFF6B81" : "transparent"
            onTapped: bar.voice.toggleMute()
            // The menu opens at the button's top-left corner, in window coordinates.
            onSecondaryTapped: bar.voice.micMenu(micButton.mapToItem(null, 0, 0))
            Accessible.name: "Mikrofonu kapat"
            Accessible.description: "Mikrofon seçmek için menü tuşu"
            Accessible.checkable: true
            Accessible.checked: bar.voice.muted
            Icon {
                objectName: "micIcon"
                anchors.centerIn: parent
                name: bar.voice.muted ? "micOff" : "mic"
                color: bar.voice.muted ? Theme.red : Theme.textSecondary
                size: 18
            }
        }
        HoverBox {
            objectName: "settingsButton"
            Accessible.name: "Ayarlar"
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            radius: 9
            onTapped: bar.settingsRequested()
            Icon {
                anchors.centerIn: parent
                name: "gear"
                color: Theme.textSecondary
                size: 18
            }
        }
    }
}
