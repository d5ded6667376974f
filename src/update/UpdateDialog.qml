import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// Offers a newer release: "Şimdi güncelle" answers yes, "Daha sonra" no. A click beside it
// does not close it.
DialogCard {
    id: dialog
    property string version
    property string current
    property string notes
    property bool accepted: false
    signal finished(var result)

    title: "Yeni sürüm mevcut (v" + version + ")"
    description: "Şu an v" + current + " kullanıyorsun."
    width: 420
    closePolicy: Popup.CloseOnEscape
    function ask(args) {
        version = args.version
        current = args.current
        notes = args.notes
        accepted = false
        open()
    }
    function finish(value) {
        accepted = value
        close()
    }
    onClosed: finished({ accepted: accepted })

    // Content rather than contentItem: an id inside a deferred contentItem is not allowed.
    ColumnLayout {
        width: parent.width
        spacing: 0
        Text {
            objectName: "updateTitle"
            Layout.fillWidth: true
            text: dialog.title
            color: Theme.textPrimary
            font.pixelSize: 17
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            objectName: "updateCurrent"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: dialog.description
            color: Theme.grey
            font.pointSize: Visuals.points(12.5)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Rectangle {
            objectName: "updateNotes"
            visible: dialog.notes !== ""
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.preferredHeight: Math.min(220, notesText.implicitHeight + 24)
            radius: 10
            color: Theme.fieldFill
            border.width: 1
            border.color: Theme.raised
            Flickable {
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                contentWidth: width
                contentHeight: notesText.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { Accessible.name: "Sürüm notları" }
                Text {
                    id: notesText
                    width: parent.width
                    text: dialog.notes
                    color: Theme.textSecondary
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        RowLayout {
            Layout.topMargin: 22
            Layout.alignment: Qt.AlignRight
            spacing: 8
            DialogButton {
                objectName: "updateLater"
                text: "Daha sonra"
                onClicked: dialog.finish(false)
            }
            DialogButton {
                objectName: "updateNow"
                text: "Şimdi güncelle"
                fill: Theme.accent
                onClicked: dialog.finish(true)
            }
        }
    }
}
