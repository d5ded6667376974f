import QtQuick
import TavriChat

// The header of the home view: the brand mark, the title and the online friends count.
Item {
    id: brand
    required property HomeScreenState workspace
    implicitHeight: 57

    Rectangle {
        // Soft violet glow under the mark.
        x: mark.x - 3
        y: mark.y + 1
        width: mark.width + 6
        height: mark.height + 6
        radius: 14
        color: Qt.rgba(0.486, 0.302, 1, 0.18)
    }
    GradientTile {
        id: mark
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        radius: 11
        from: Theme.accentSoft
        to: Theme.accent
        // The title's first letter: the title beside it says it.
        Text {
            anchors.centerIn: parent
            text: "Tavri Chat".charAt(0)
            color: "white"
            font.pixelSize: 17
            font.weight: Font.ExtraBold
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
    }
    Column {
        anchors.left: mark.right
        anchors.leftMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            text: "Tavri Chat"
            color: Theme.textPrimary
            font.pixelSize: 15
            font.weight: Font.Bold
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "onlineCount"
            text: brand.workspace.friends.onlineCount + " arkadaşın çevrimiçi"
            color: Theme.textDim
            font.pixelSize: 12
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.surface
    }
}
