import QtQuick
import QtQuick.Layouts
import TavriChat

// One whitelist entry: avatar square, name and status, and the delete icon.
Rectangle {
    id: row
    required property var entry
    signal deleteTapped()

    objectName: "whitelistRow:" + entry.username
    height: 56
    radius: 12
    color: Theme.surface
    border.width: 1
    border.color: Theme.raised
    Accessible.role: Accessible.ListItem
    Accessible.name: entry.username + ", " + (entry.used ? "hesap oluşturuldu" : "davet bekliyor")

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12
        Avatar {
            name: row.entry.username
            size: 32
            radius: 11
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: row.entry.username
                color: Theme.textPrimary
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                objectName: "whitelistStatus"
                text: row.entry.used ? "hesap oluşturuldu" : "davet bekliyor"
                color: row.entry.used ? Theme.green : Theme.grey
                font.pixelSize: 12
                textFormat: Text.PlainText
            }
        }
        HoverBox {
            objectName: "whitelistDelete"
            Accessible.name: "Sil"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            radius: 8
            onTapped: row.deleteTapped()
            Text {
                anchors.centerIn: parent
                text: "\u2715"
                color: Theme.red
                font.pixelSize: 13
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.ignored: true // an icon; the button is named
            }
        }
    }
}
