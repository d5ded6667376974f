import QtQuick
import TavriChat
import "made.js" as Made

// Where the workspace's toasts show. The toast itself (ToastPopup.qml) is made when the first
// one shows, so the workspace does not load the controls library for it before.
Item {
    id: overlay
    required property ToastQueue toasts
    property var popup: null

    anchors.fill: parent

    function ensurePopup() {
        if (overlay.toasts.showing && !overlay.popup)
            overlay.popup = Made.make("ToastPopup.qml", overlay, { toasts: overlay.toasts })
    }
    Component.onCompleted: ensurePopup()
    Connections {
        target: overlay.toasts
        function onCurrentChanged() { overlay.ensurePopup() }
    }
}
