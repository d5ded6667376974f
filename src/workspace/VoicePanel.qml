import QtQuick
import QtQuick.Layouts
import TavriChat

// The card in the sidebar while in voice: "BAĞLI" with the elapsed time, the channel's name,
// and the hang-up button.
Rectangle {
    id: panel
    required property VoiceSession voice

    objectName: "voicePanel"
    implicitHeight: 58
    radius: 12
    color: "#0F1A1A"
    border.width: 1
    border.color: "#383DDC97"
    clip: true

    // The accent bar on the left edge, green to violet.
    Rectangle {
        x: 1
        y: 1
        width: 3
        height: parent.height - 2
        radius: 1.5
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.green }
            GradientStop { position: 1; color: Theme.primary }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 10
        spacing: 8
        Column {
            Layout.fillWidth: true
            spacing: 3
            Row {
                spacing: 7
                Text {
                    text: "BAĞLI"
                    color: Theme.green
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 1
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TabularText {
                    objectName: "voiceElapsed"
                    text: panel.voice.voiceElapsed
                    color: Theme.grey
                    pixelSize: 10
                }
            }
            Text {
                objectName: "voicePanelName"
                width: parent.width
                text: panel.voice.voiceChannelName !== "" ? panel.voice.voiceChannelName : panel.voice.voiceChannel
                color: Theme.textPrimary
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        HoverBox {
            objectName: "hangUpButton"
            Accessible.name: "Sesli kanaldan ayrıl"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 10
            color: "#1FFF6B81"
            onTapped: panel.voice.leaveVoice()
            Icon {
                anchors.centerIn: parent
                name: "callEnd"
                color: Theme.red
                size: 19
            }
        }
    }
}
