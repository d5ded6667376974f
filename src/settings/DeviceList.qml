pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import TavriChat

// A device list: a spinner while the devices are read, a line when there are none, otherwise
// one row per device (objectNames "<rowName>:<index>").
ColumnLayout {
    id: list
    property var devices: []
    property int selectedIndex: -1
    property bool loading
    property string emptyText
    property string rowName
    signal chosen(int index)

    Layout.fillWidth: true
    spacing: 6

    ProgressRing {
        objectName: list.rowName + "Loading"
        visible: list.loading
        size: 18
        color: Theme.primary
        Layout.leftMargin: 4
    }
    Text {
        objectName: list.rowName + "Empty"
        visible: !list.loading && list.devices.length === 0
        text: list.emptyText
        color: Theme.textDim
        font.pixelSize: 13
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.leftMargin: 4
    }
    Repeater {
        model: list.loading ? [] : list.devices
        delegate: DeviceRow {
            required property var modelData
            required property int index
            objectName: list.rowName + ":" + index
            label: modelData.name
            selected: index === list.selectedIndex
            onTapped: list.chosen(index)
        }
    }
}
