import QtQuick
import QtQuick.Layouts
import TavriChat

// "Otomatik" and "Bas-Konuş" side by side; faded, and deaf to taps, while no key is assigned.
Rectangle {
    id: strip
    required property SettingsScreenState screen

    objectName: "modeStrip"
    Layout.fillWidth: true
    implicitHeight: 42
    radius: 12
    color: Theme.pageBackground
    opacity: screen.hasKey ? 1 : 0.45

    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4
        ModeTab {
            objectName: "modeTab:auto"
            title: "Otomatik"
            active: !strip.screen.pttEnabled
            onTapped: strip.screen._modeTab(false)
        }
        ModeTab {
            objectName: "modeTab:ptt"
            title: "Bas-Konuş"
            active: strip.screen.pttEnabled
            onTapped: strip.screen._modeTab(true)
        }
    }
}
