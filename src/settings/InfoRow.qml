import QtQuick
import QtQuick.Layouts
import TavriChat

// A fixed row: an icon, a title and, when given, a chip at the right.
RowLayout {
    id: row
    property string icon
    property string title
    property string chip

    Layout.fillWidth: true
    spacing: 12
    Icon {
        name: row.icon
        color: Theme.primary
    }
    Text {
        Layout.fillWidth: true
        text: row.title
        color: Theme.textPrimary
        font.pixelSize: 14
        font.weight: Font.Bold
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        visible: row.chip !== ""
        implicitWidth: chipText.implicitWidth + 22
        implicitHeight: 26
        radius: 13
        color: Theme.raised
        Text {
            id: chipText
            anchors.centerIn: parent
            text: row.chip
            color: Theme.textSecondary
            font.pixelSize: 12
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
