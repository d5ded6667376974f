import QtQuick
import TavriChat

// The volume of one member: speaker off in red at 0, quiet up to 100 %, loud above; grey at
// exactly 100 %, violet otherwise. A click asks for the volume popup.
HoverBox {
    id: button
    required property string username
    required property real volume
    signal popupRequested(Item button, string username)

    objectName: "volumeButton"
    width: 26
    height: 26
    radius: 7
    onTapped: popupRequested(button, username)
    Accessible.name: "Ses düzeyi: " + username
    Accessible.description: "%" + Math.round(100 * volume)

    Icon {
        objectName: "volumeIcon"
        anchors.centerIn: parent
        size: 16
        name: button.volume === 0 ? "speakerOff" : button.volume > 1 ? "speakerLoud" : "speakerQuiet"
        color: button.volume === 0 ? Theme.red : button.volume === 1 ? Theme.textSecondary : Theme.primary
    }
}
