import QtQuick
import QtQuick.Layouts
import TavriChat

// One of the two speaking modes; the current one is filled with the accent.
HoverBox {
    id: tab
    property string title
    property bool active

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.fillHeight: true
    radius: 9
    color: active ? Theme.accent : "transparent"
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: active

    Text {
        anchors.centerIn: parent
        text: tab.title
        color: tab.active ? "white" : Theme.textSecondary
        font.pixelSize: 13
        font.weight: tab.active ? Font.Bold : Font.Normal
        textFormat: Text.PlainText
    }
}
