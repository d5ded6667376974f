import QtQuick
import TavriChat

// The square avatar of a user: the name's colour pair, its initial and, when asked, the
// presence dot over the bottom-right corner (the avatar then occupies size + 3).
Item {
    id: avatar
    property string name
    property real size: 28
    property real radius: 9
    property bool online: false
    property bool showPresence: false
    readonly property var colors: Visuals.avatarColors(name)

    width: showPresence ? size + 3 : size
    height: width
    implicitWidth: width
    implicitHeight: height

    GradientTile {
        objectName: "avatarTile"
        width: avatar.size
        height: avatar.size
        radius: avatar.radius
        from: avatar.colors[0]
        to: avatar.colors[1]
        // The name's initial; the name itself stands beside every avatar.
        Text {
            objectName: "avatarInitial"
            anchors.centerIn: parent
            text: Visuals.initial(avatar.name)
            color: "white"
            font.weight: Font.Bold
            font.pixelSize: Math.max(1, Math.round(0.42 * avatar.size))
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
    }
    Rectangle {
        objectName: "presenceDot"
        visible: avatar.showPresence
        width: 11
        height: 11
        radius: 5.5
        x: avatar.size + 2 - width
        y: avatar.size + 2 - height
        color: avatar.online ? Theme.green : Theme.grey
        border.width: 2.5
        border.color: Theme.sidebar
    }
}
