import QtQuick
import QtQuick.Layouts
import TavriChat

// One device of a list: a radio mark and the device's name; the selected one is tinted.
HoverBox {
    id: row
    property string label
    property bool selected

    Layout.fillWidth: true
    implicitHeight: 40
    radius: 10
    color: selected ? Qt.rgba(0x7C / 255, 0x4D / 255, 0xFF / 255, 0.12) : "transparent"
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected

    Rectangle {
        id: mark
        objectName: "radioMark"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: row.selected ? Theme.primary : Theme.grey
        Rectangle {
            visible: row.selected
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: Theme.primary
        }
    }
    Text {
        objectName: "deviceLabel"
        anchors.left: mark.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: row.selected ? Theme.textPrimary : Theme.textSecondary
        font.pixelSize: 13
        font.weight: row.selected ? Font.DemiBold : Font.Normal
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
}
