import QtQuick
import QtQuick.Templates as T
import TavriChat

// The floating message at the bottom of the workspace: accent for success, red for failure.
// It stands in the window's overlay above every dialog (a dialog may stay open while its
// actions report through toasts, as the invite dialog does), and takes no input or focus.
// A screen reader speaks each toast as it comes: its text is a notification, told of as it
// comes into sight and anew for every toast that follows while it is in sight.
T.Popup {
    id: toast
    required property ToastQueue toasts

    objectName: "toastPopup"
    z: 100 // above the dialogs' cards and their dimming
    x: Math.round((parent.width - width) / 2)
    y: parent.height - height - 92 // above the composer
    width: 320
    implicitHeight: contentHeight + topPadding + bottomPadding
    leftPadding: 14
    rightPadding: 14
    topPadding: 10
    bottomPadding: 10
    modal: false
    dim: false
    focus: false
    closePolicy: T.Popup.NoAutoClose
    // Bound once made, so the first toast fades in like every later one.
    opacity: 0
    visible: opacity > 0
    Component.onCompleted: opacity = Qt.binding(() => toast.toasts.showing ? 1 : 0)
    Behavior on opacity { NumberAnimation { duration: 150 } }
    Connections {
        target: toast.toasts
        function onCurrentChanged() {
            if (toast.toasts.showing)
                Announcer.announce(toast.contentItem)
        }
    }
    // The item Qt Quick exposes for the pop-up, which it would call a dialog, is passed over.
    Binding {
        target: toast.contentItem ? toast.contentItem.parent : null
        property: "Accessible.ignored"
        value: true
    }

    background: Rectangle {
        objectName: "toast"
        radius: 10
        color: toast.toasts.ok ? Theme.accent : Theme.red
    }
    contentItem: Text {
        objectName: "toastText"
        text: toast.toasts.text
        color: "white"
        font.pixelSize: 13
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        Accessible.role: Accessible.Notification
        Accessible.name: text
    }
}
