import QtQuick
import QtQuick.Controls.Basic
import TavriChat

// One entry of a WorkspaceMenu; destructive entries are written in red.
MenuItem {
    id: entry
    property bool destructive: false
    implicitHeight: 34
    contentItem: Text {
        leftPadding: 10
        text: entry.text
        color: entry.destructive ? Theme.red : Theme.textPrimary
        font.pixelSize: 13
        font.weight: Font.Medium
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    background: Rectangle {
        radius: 8
        color: entry.highlighted ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }
}
