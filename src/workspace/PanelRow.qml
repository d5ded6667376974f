import QtQuick
import QtQuick.Layouts
import TavriChat

// One member of the member panel: avatar with presence, name, an optional second line and,
// for other voice members, the volume button. Offline members are drawn faded.
Item {
    id: row
    required property string username
    required property bool online
    required property string sub
    required property bool volumeControl
    required property real volume
    signal volumePopupRequested(Item button, string username)

    height: 44
    opacity: online ? 1 : 0.45
    Accessible.role: Accessible.ListItem
    Accessible.name: username + ", " + (sub !== "" ? sub : online ? "çevrimiçi" : "çevrimdışı")

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 10
        spacing: 10
        Avatar {
            name: row.username
            size: 29
            radius: 10
            showPresence: true
            online: row.online
        }
        Column {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "memberName"
                width: parent.width
                text: row.username
                color: Theme.textPrimary
                font.pixelSize: 13
                font.weight: Font.Medium
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                objectName: "memberSub"
                visible: row.sub !== ""
                width: parent.width
                text: row.sub
                color: Theme.grey
                font.pixelSize: 11
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        VolumeButton {
            visible: row.volumeControl
            username: row.username
            volume: row.volume
            onPopupRequested: (button, username) => row.volumePopupRequested(button, username)
        }
    }
}
