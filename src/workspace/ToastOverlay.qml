import QtQuick
import TavriChat

// The floating message at the bottom of the workspace: accent for success, red for failure.
Rectangle {
    id: toast
    required property ToastQueue toasts

    objectName: "toast"
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 92 // above the composer
    width: 320
    height: label.implicitHeight + 20
    radius: 10
    color: toasts.ok ? Theme.accent : Theme.red
    opacity: toasts.showing ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Text {
        id: label
        objectName: "toastText"
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        width: parent.width - 28
        text: toast.toasts.text
        color: "white"
        font.pixelSize: 13
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
    }
}
