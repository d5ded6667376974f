pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import TavriChat

// The microphone menu of the mic button: one item per microphone with a radio mark, the
// chosen one filled. Choosing an item answers its device id; any other close answers nothing.
Popup {
    id: menu
    property var items: []
    property string selectedId
    property string chosen
    signal finished(var result)

    objectName: "micMenu"
    parent: T.Overlay.overlay
    width: 260
    padding: 6
    margins: 8
    modal: true
    focus: true
    dim: false
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    // The barrier takes the click outside but shows nothing.
    T.Overlay.modal: Item {}
    readonly property PopupAccessible accessible: PopupAccessible { popup: menu; name: "Mikrofon" }

    function ask(args) {
        items = args.items
        selectedId = args.selectedId
        chosen = ""
        x = args.x
        y = args.y
        open()
    }
    onClosed: finished(chosen === "" ? {} : { deviceId: chosen })

    background: Rectangle {
        radius: 12
        color: Theme.raised
        border.width: 1
        border.color: Theme.border
    }

    // Holds the focus as the menu opens, so the arrow keys go to the first or last microphone;
    // assistive technologies see the list of microphones take it.
    contentItem: Column {
        focus: true
        Accessible.role: Accessible.List
        Accessible.name: "Mikrofon"
        Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        Repeater {
            model: menu.items
            delegate: MicMenuItem {
                width: menu.availableWidth
                selectedId: menu.selectedId
                onChosen: deviceId => {
                    menu.chosen = deviceId
                    menu.close()
                }
            }
        }
    }
}
