import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// A dialog with one text field: the confirm button and Enter close it with the field's
// text, "Vazgeç" and a click outside close it without a value.
DialogCard {
    id: dialog
    property string subtitle
    property string hint
    property string confirmText
    property color confirmColor: Theme.accent
    description: subtitle
    property var answer: null
    signal finished(var result)

    function ask() {
        answer = null
        field.text = ""
        open()
    }
    function finish(value) {
        answer = value
        close()
    }
    onOpened: field.forceActiveFocus()
    onClosed: finished(answer === null ? {} : { text: answer })

    // Built at once rather than deferred: the field inside is reached by id from the dialog's functions.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 0
        Text {
            text: dialog.title
            color: Theme.textPrimary
            font.pixelSize: 17
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Text {
            visible: dialog.subtitle !== ""
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: dialog.subtitle
            color: "#8F89AD"
            font.pointSize: Visuals.points(12.5)
            lineHeightMode: Text.FixedHeight
            lineHeight: 12.5 * 1.45
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        DialogField {
            id: field
            objectName: "dialogField"
            Layout.fillWidth: true
            Layout.topMargin: 16
            placeholderText: dialog.hint
            Keys.onReturnPressed: dialog.finish(text)
            Keys.onEnterPressed: dialog.finish(text)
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
                text: dialog.confirmText
                fill: dialog.confirmColor
                onClicked: dialog.finish(field.text)
            }
        }
    }
}
