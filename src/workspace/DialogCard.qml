import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import TavriChat

// The frame of every workspace dialog: modal, centred, 24 of inner spacing, dark card with
// rounded corners and a thin border. A click outside or Escape closes it without a value.
// Assistive technologies know it by its title, and read its description with it.
Popup {
    id: card
    property string title
    property string description
    readonly property PopupAccessible accessible: PopupAccessible {
        popup: card
        name: card.title
        description: card.description
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    T.Overlay.modal: Rectangle { color: Qt.rgba(0.02, 0.01, 0.05, 0.62) }
    background: Rectangle {
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.raised
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
}
