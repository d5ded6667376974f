import QtQuick
import QtQuick.Layouts
import TavriChat

// The administrator's way to the whitelist page: the whole card is clickable.
HoverBox {
    id: card
    objectName: "adminCard"
    Layout.fillWidth: true
    implicitHeight: 60
    radius: 14
    color: Theme.sidebar
    Accessible.name: "Whitelist yönetimi"

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: Theme.border
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 12
        Icon {
            name: "shield"
            color: Theme.primary
        }
        Text {
            Layout.fillWidth: true
            text: "Whitelist yönetimi"
            color: Theme.textPrimary
            font.pixelSize: 14
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Icon {
            name: "chevron"
            color: Theme.textSecondary
        }
    }
}
