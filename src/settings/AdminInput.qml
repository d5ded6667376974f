import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// A text field of the admin panel: filled, a thin outline that turns purple with the focus,
// the hint while empty; `hidden` masks every typed character with "•".
TextField {
    id: field
    property string hint
    property bool hidden: false
    Layout.fillWidth: true
    Layout.preferredHeight: 44
    placeholderText: hint
    placeholderTextColor: Theme.textMuted
    echoMode: hidden ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    color: Theme.textPrimary
    font.pixelSize: 14
    leftPadding: 14
    rightPadding: 14
    selectByMouse: true
    // Named by its hint, which is all a user sees of it.
    Accessible.name: hint
    Accessible.passwordEdit: hidden
    background: Rectangle {
        radius: 12
        color: Theme.fieldFill
        border.width: 1
        border.color: field.activeFocus ? Theme.accent : Theme.border
    }
}
