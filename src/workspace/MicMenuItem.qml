import QtQuick
import TavriChat

// One microphone of the microphone menu: a radio mark, filled for the chosen device, and
// the device's label.
HoverBox {
    id: item
    required property var modelData
    required property int index
    property string selectedId
    // Nothing is marked when no microphone was ever chosen.
    readonly property bool marked: selectedId !== "" && modelData.deviceId === selectedId
    signal chosen(string deviceId)

    objectName: "micMenuItem:" + index
    height: 40
    radius: 8
    onTapped: chosen(modelData.deviceId)
    // One choice of several: the arrow keys go to the one above and below.
    Accessible.role: Accessible.RadioButton
    Accessible.name: modelData.label
    Accessible.checkable: true
    Accessible.checked: marked
    Keys.onUpPressed: moveFocus(false)
    Keys.onDownPressed: moveFocus(true)

    function moveFocus(forward) {
        const next = item.nextItemInFocusChain(forward)
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 10
        Rectangle {
            objectName: "micMenuRadio"
            readonly property bool marked: item.marked
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 7
            color: "transparent"
            border.width: 2
            border.color: item.marked ? Theme.primary : Theme.grey
            Rectangle {
                visible: item.marked
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: Theme.primary
            }
        }
        Text {
            objectName: "micMenuLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            text: item.modelData.label
            color: item.marked ? Theme.textPrimary : Theme.textSecondary
            font.pixelSize: 13
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
