import QtQuick
import QtQuick.Controls.Basic

// The message list's scroll bar, shown while the list is longer than its view.
ScrollBar {
    id: bar
    required property Flickable list
    policy: ScrollBar.AsNeeded
    Accessible.name: "Mesajlar"
    Component.onCompleted: bar.list.ScrollBar.vertical = bar
}
