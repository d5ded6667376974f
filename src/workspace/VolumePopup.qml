import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import TavriChat

// The volume of one member, next to its volume button: the name, the volume as "%100", and
// a slider from 0 to 200 % in steps of 10 %. Every move applies at once. The workspace stays
// visible and undimmed; a click outside closes it.
Popup {
    id: popup
    required property VoiceSession voice
    property string username
    readonly property real volume: {
        const v = voice.peerVolumes[username]
        return v === undefined ? 1.0 : v
    }

    objectName: "volumePopup"
    parent: T.Overlay.overlay
    width: 244
    padding: 14
    modal: true
    focus: true
    dim: false
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    // The barrier takes the click outside but shows nothing.
    T.Overlay.modal: Item {}
    readonly property PopupAccessible accessible: PopupAccessible {
        popup: popup
        name: "Ses düzeyi: " + popup.username
    }

    // Opens beside the button: 250 to its left (at least 8 from the window's edge) and 10
    // above it, kept between 8 and 120 above the window's bottom.
    function openFor(button, name) {
        const corner = button.mapToItem(null, 0, 0)
        const windowHeight = parent ? parent.height : 0
        username = name
        x = Math.max(8, corner.x - 250)
        y = Math.min(Math.max(corner.y - 10, 8), windowHeight - 120)
        open()
    }

    background: Rectangle {
        radius: 12
        color: Theme.raised
        border.width: 1
        border.color: Theme.border
    }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "volumeName"
                Layout.fillWidth: true
                text: popup.username
                color: Theme.textPrimary
                font.pixelSize: 13
                font.weight: Font.Bold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                objectName: "volumePercent"
                text: "%" + Math.round(100 * popup.volume)
                color: Theme.textSecondary
                font.pixelSize: 12
                textFormat: Text.PlainText
            }
        }
        Slider {
            objectName: "volumeSlider"
            // Holds the focus while the popup is open: the arrow keys move it.
            focus: true
            Accessible.name: "Ses düzeyi"
            Layout.fillWidth: true
            from: 0
            to: 2
            stepSize: 0.1
            snapMode: Slider.SnapAlways
            value: popup.volume
            onMoved: popup.voice.setPeerVolume(popup.username, Math.round(value * 10) / 10)
        }
    }
}
