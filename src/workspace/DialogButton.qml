import QtQuick
import QtQuick.Controls.Basic
import TavriChat

// A dialog button: plain text, or filled with a colour.
Button {
    id: button
    property color fill: "transparent"
    readonly property bool filled: fill.a > 0
    implicitHeight: 36
    leftPadding: 16
    rightPadding: 16
    font.pixelSize: 13
    font.weight: filled ? Font.DemiBold : Font.Medium
    // Return and Enter press it as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.filled ? "white" : Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    background: Rectangle {
        radius: 10
        color: button.filled ? (button.hovered ? Qt.lighter(button.fill, 1.08) : button.fill)
                             : (button.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent")
        FocusRing { shown: button.visualFocus; baseRadius: 10 }
    }
}
