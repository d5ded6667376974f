import QtQuick
import TavriChat

// A floating message at the bottom of the page, shown for the standard 4 seconds. A screen
// reader speaks it as it comes (Notice.qml).
Rectangle {
    id: snack
    property alias text: label.text
    property color background: Theme.green
    property int durationMs: 4000

    function show(message) {
        label.text = message
        snack.opacity = 1
        timer.restart()
        // Told of anew when it is already in sight with the last message; otherwise as it
        // comes into sight.
        Announcer.announce(snack)
    }

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(label.implicitWidth + 40, parent.width - 48)
    height: label.implicitHeight + 24
    radius: 10
    color: background
    opacity: 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150 } }
    Accessible.role: Accessible.Notification
    Accessible.name: label.text

    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 40
        color: "black"
        font.pixelSize: 14
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
    }
    Timer {
        id: timer
        interval: snack.durationMs
        onTriggered: snack.opacity = 0
    }
}
