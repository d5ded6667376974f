import QtQuick
import QtQuick.Controls.Basic
import TavriChat

// A text field of the workspace dialogs.
TextField {
    id: field
    implicitHeight: 42
    color: Theme.textPrimary
    font.pixelSize: 14
    leftPadding: 13
    rightPadding: 13
    placeholderTextColor: Theme.grey
    selectByMouse: true
    background: Rectangle {
        radius: 10
        color: Theme.fieldFill
        border.width: 1
        border.color: field.activeFocus ? Theme.accent : Theme.border
    }
}
