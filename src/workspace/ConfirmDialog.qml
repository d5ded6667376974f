import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The yes/no dialog before destructive actions: "Evet, sil" answers yes, "Vazgeç" no, and
// any other way of closing it gives no answer.
DialogCard {
    id: dialog
    property string message
    property int answer: -1
    signal finished(int answer)

    width: 360
    description: message
    function ask(title, message) {
        dialog.title = title
        dialog.message = message
        answer = -1
        open()
    }
    function finish(value) {
        answer = value
        close()
    }
    onClosed: finished(answer)

    contentItem: ColumnLayout {
        spacing: 0
        Text {
            objectName: "confirmTitle"
            text: dialog.title
            color: Theme.textPrimary
            font.pixelSize: 17
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Text {
            objectName: "confirmMessage"
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: dialog.message
            color: "#8F89AD"
            font.pointSize: Visuals.points(12.5)
            lineHeightMode: Text.FixedHeight
            lineHeight: 12.5 * 1.45
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        RowLayout {
            Layout.topMargin: 22
            Layout.alignment: Qt.AlignRight
            spacing: 8
            DialogButton {
                objectName: "confirmNo"
                text: "Vazgeç"
                onClicked: dialog.finish(0)
            }
            DialogButton {
                objectName: "confirmYes"
                text: "Evet, sil"
                fill: Theme.red
                onClicked: dialog.finish(1)
            }
        }
    }
}
