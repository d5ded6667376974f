import QtQuick
import QtQuick.Layouts
import TavriChat

// The signed-in user: the name's gradient square with its initial, the name and the role.
SettingsCard {
    id: card
    property string username
    property bool isAdmin
    readonly property var colors: Visuals.avatarColors(username)

    RowLayout {
        Layout.fillWidth: true
        spacing: 14
        GradientTile {
            objectName: "accountTile"
            Layout.preferredWidth: 46
            Layout.preferredHeight: 46
            radius: 15
            from: card.colors[0]
            to: card.colors[1]
            Text {
                objectName: "accountInitial"
                anchors.centerIn: parent
                text: Visuals.initial(card.username)
                color: "white"
                font.pixelSize: 19
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.ignored: true // the name's initial; the name stands beside it
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "accountName"
                Layout.fillWidth: true
                text: card.username
                color: Theme.textPrimary
                font.pointSize: Visuals.points(15.5)
                font.weight: Font.Bold
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "accountRole"
                text: card.isAdmin ? "Yönetici" : "Üye"
                color: card.isAdmin ? Theme.green : Theme.grey
                font.pixelSize: 12
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
