import QtQuick
import QtQuick.Layouts
import TavriChat

// The push-to-talk key: its hint, the clear button while a key is assigned, and the key
// button that arms the capture (disabled, faded, where no global key hook runs).
SettingsCard {
    id: card
    required property SettingsScreenState screen
    readonly property color capturePurple: "#A78BFA"

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Icon {
            name: "keyboard"
            color: Theme.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                text: "Push-to-talk tuşu"
                color: Theme.textPrimary
                font.pixelSize: 14
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "pttHint"
                Layout.fillWidth: true
                text: card.screen.pttHint
                color: card.screen.capturing ? card.capturePurple : Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        HoverBox {
            objectName: "pttClearButton"
            Accessible.name: "Push-to-talk tuşunu kaldır"
            visible: card.screen.hasKey && !card.screen.capturing
            implicitWidth: 32
            implicitHeight: 32
            radius: 8
            onTapped: card.screen.clearKey()
            Icon {
                anchors.centerIn: parent
                name: "close"
                size: 16
                color: Theme.textSecondary
            }
        }
        HoverBox {
            id: keyButton
            objectName: "pttKeyButton"
            Accessible.name: "Push-to-talk tuşu: " + card.screen.keyButtonText
            Accessible.description: card.screen.pttHint
            enabled: card.screen.pttAvailable
            opacity: enabled ? 1 : 0.45
            implicitWidth: Math.max(96, keyText.implicitWidth + 28)
            implicitHeight: 36
            radius: 9
            color: card.screen.capturing ? Qt.rgba(0xA7 / 255, 0x8B / 255, 0xFA / 255, 0.18) : Theme.raised
            onTapped: card.screen.tapKeyButton()
            Text {
                id: keyText
                objectName: "pttKeyText"
                anchors.centerIn: parent
                text: card.screen.keyButtonText
                color: card.screen.capturing ? card.capturePurple : Theme.textPrimary
                font.pixelSize: 13
                font.weight: Font.Bold
                textFormat: Text.PlainText
            }
        }
    }
}
