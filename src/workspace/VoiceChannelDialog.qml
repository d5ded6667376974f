import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The add-voice-channel dialog: a name and a user limit (holding "5" when it opens). Enter
// does not close it; "Ekle" closes it with yes, anything else with no.
DialogCard {
    id: dialog
    property bool accepted: false
    signal finished(var result)

    title: "Sesli kanal ekle"
    width: 360

    function ask() {
        accepted = false
        nameField.text = ""
        limitField.text = "5"
        open()
    }
    onOpened: nameField.forceActiveFocus()
    onClosed: finished({ accepted: accepted, name: nameField.text, limit: limitField.text })

    // Built at once rather than deferred: the fields inside are reached by id from the dialog's functions.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 0
        Text {
            text: dialog.title
            color: Theme.textPrimary
            font.pixelSize: 17
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        DialogField {
            id: nameField
            objectName: "voiceNameField"
            Layout.fillWidth: true
            Layout.topMargin: 16
            placeholderText: "sesli kanal adı"
        }
        DialogField {
            id: limitField
            objectName: "voiceLimitField"
            Layout.fillWidth: true
            Layout.topMargin: 10
            placeholderText: "maksimum kişi (ör. 5)"
            inputMethodHints: Qt.ImhDigitsOnly
        }
        RowLayout {
            Layout.topMargin: 20
            Layout.alignment: Qt.AlignRight
            spacing: 8
            DialogButton {
                objectName: "dialogCancel"
                text: "Vazgeç"
                onClicked: dialog.close()
            }
            DialogButton {
                objectName: "dialogConfirm"
                text: "Ekle"
                fill: Theme.accent
                onClicked: { dialog.accepted = true; dialog.close() }
            }
        }
    }
}
