import QtQuick
import QtQuick.Layouts
import TavriChat

// An icon, a bold title and a line under it.
RowLayout {
    id: heading
    property string icon
    property string title
    property string subtitle
    property color subtitleColor: Theme.textSecondary
    property string subtitleName

    Layout.fillWidth: true
    spacing: 12

    Icon {
        visible: heading.icon !== ""
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        name: heading.icon
        color: Theme.primary
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        Text {
            Layout.fillWidth: true
            text: heading.title
            color: Theme.textPrimary
            font.pixelSize: 14
            font.weight: Font.Bold
            elide: Text.ElideRight
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: heading.subtitleName
            visible: heading.subtitle !== ""
            Layout.fillWidth: true
            text: heading.subtitle
            color: heading.subtitleColor
            font.pixelSize: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
