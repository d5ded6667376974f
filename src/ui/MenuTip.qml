import QtQuick
import QtQuick.Controls.Basic
import TavriChat

// The tip of a MenuButton, shown while the pointer rests on it.
ToolTip {
    id: tip
    required property MenuButton button
    parent: tip.button
    visible: tip.button.tip !== "" && tip.button.hover
    delay: 600
    text: tip.button.tip
}
