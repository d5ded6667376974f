import QtQuick
import TavriChat

// The page's title bar: the back arrow and "Ayarlar".
Rectangle {
    id: bar
    signal back()

    height: 56
    color: Theme.sidebar
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.surface }
    HoverBox {
        objectName: "settingsBack"
        Accessible.name: "Geri"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        radius: 10
        onTapped: bar.back()
        Text {
            anchors.centerIn: parent
            text: "\u2190"
            color: Theme.textPrimary
            font.pixelSize: 20
            textFormat: Text.PlainText
            Accessible.ignored: true // an icon; the button is named
        }
    }
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 60
        anchors.verticalCenter: parent.verticalCenter
        text: "Ayarlar"
        color: Theme.textPrimary
        font.pixelSize: 17
        font.weight: Font.Bold
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
