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
    // Named by its hint, which is all a user sees of it.
    Accessible.name: placeholderText
    background: Rectangle {
        radius: 10
        color: Theme.fieldFill
        border.width: 1
        border.color: field.activeFocus ? Theme.accent : Theme.border
    }
}
