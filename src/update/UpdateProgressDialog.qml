import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The download of an accepted update. The user cannot close it; it closes when the download
// has ended.
DialogCard {
    id: dialog
    required property UpdateCheck update

    width: 360
    closePolicy: Popup.NoAutoClose
    visible: update.downloading

    contentItem: ColumnLayout {
        spacing: 0
        Text {
            Layout.fillWidth: true
            text: "Güncelleme indiriliyor"
            color: Theme.textPrimary
            font.pixelSize: 16
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: "İndirme bitince uygulama yeniden başlatılacak."
            color: Theme.grey
            font.pointSize: 12.5 * 0.75
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        ProgressBar {
            objectName: "updateProgressBar"
            Layout.fillWidth: true
            Layout.topMargin: 18
            from: 0
            to: 1
            indeterminate: dialog.update.progress === undefined || dialog.update.progress === null
            value: indeterminate ? 0 : dialog.update.progress
        }
        Text {
            objectName: "updateProgressText"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: dialog.update.progressText
            color: Theme.textSecondary
            font.pixelSize: 12
            textFormat: Text.PlainText
        }
    }
}
