import QtQuick
import TavriChat

// A thin strip over the workspace while the realtime connection is down; gone once it is
// back. A screen reader speaks it as it comes.
Rectangle {
    id: banner
    required property bool shown
    readonly property string text: "Bağlantı koptu, yeniden bağlanılıyor…"

    objectName: "connectionBanner"
    visible: shown
    implicitHeight: shown ? 28 : 0
    color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.16)

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.45)
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8; height: 8; radius: 4
            color: Theme.red
        }
        Text {
            objectName: "connectionBannerText"
            text: banner.text
            color: Theme.textPrimary
            font.pixelSize: 13
            textFormat: Text.PlainText
            Accessible.ignored: true // the notice below speaks it
        }
    }
    Notice {
        objectName: "connectionNotice"
        anchors.fill: parent
        text: banner.shown ? banner.text : ""
    }
}
