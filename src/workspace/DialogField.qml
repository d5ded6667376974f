import QtQuick
import QtQuick.Controls.Basic

// A text field of the workspace dialogs.
TextField {
    id: field
    implicitHeight: 42
    color: "#F2EFFB"
    font.pixelSize: 14
    leftPadding: 13
    rightPadding: 13
    placeholderTextColor: "#5F5A80"
    selectByMouse: true
    background: Rectangle {
        radius: 10
        color: "#15111F"
        border.width: 1
        border.color: field.activeFocus ? "#7C4DFF" : "#2A2340"
    }
}
