import QtQuick
import QtQuick.Layouts
import TavriChat

// The header of a selected server: its name and the menu (invite, then delete for the
// owner or leave for a member).
Item {
    id: header
    required property HomeScreenState workspace
    required property var server
    required property bool isOwner
    readonly property string name: workspace.servers.selectedName

    implicitHeight: 57

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 12
        spacing: 8
        Text {
            objectName: "serverName"
            Layout.fillWidth: true
            text: header.name
            color: Theme.textPrimary
            font.pixelSize: 15
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MenuButton {
            objectName: "serverMenuButton"
            Accessible.name: "Sunucu işlemleri"
            vertical: true
            menuSource: "ServerMenu.qml"
            menuProperties: ({ header: header })
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.surface
    }
}
